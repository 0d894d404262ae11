/*
 * Builds the texts and tags that the invoice pages show, a tappable card, and the dialog content
 * that asks for a payment reason. The text functions keep no state and depend only on their
 * arguments and the local time zone. In the dialog, typing and suggestions both change the field,
 * whose change signal runs refresh() to switch the confirm button. The button and the return key
 * both end in confirm(), and the answer leaves through the close function that showDialog() handed
 * in.
 */
#include "app/ui/office/screens/invoice/views/invoice_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString maskIban(const QString& iban)
{
    // Positions count in the text as given, spaces included. "AB12345678" becomes "AB12****78":
    // characters five to eight give way to the stars. With exactly 8 characters nothing follows
    // the stars.
    if (iban.size() < 8)
        return iban;
    return iban.left(4) + u"****"_s + iban.mid(8);
}

QString shownInvoiceNumber(const QString& number, bool narrow)
{
    // On a narrow screen "20250012" becomes "…012". Up to three characters stay whole, since
    // cutting them would save nothing.
    if (!narrow || number.size() <= 3)
        return number;
    return u"…"_s + number.right(3);
}

namespace {

QString heroTag(const QString& prefix, std::optional<qint64> id)
{
    return id ? prefix + QString::number(*id) : QString();
}

} // namespace

QString invoiceHeroTag(std::optional<qint64> invoiceId)
{
    return heroTag(u"invoice_"_s, invoiceId);
}

QString invoiceEditorHeroTag(std::optional<qint64> prescriptionId)
{
    return heroTag(u"invoice_editor_"_s, prescriptionId);
}

QString bankTransactionHeroTag(std::optional<qint64> transactionId)
{
    return heroTag(u"bank_transaction_"_s, transactionId);
}

QString bankLastFetchedText(const std::optional<DateTime>& fetchedAt)
{
    if (!fetchedAt)
        return u"Noch kein Abruf"_s;
    return u"Stand: "_s + DateTimeFormatting::formattedDateTime(fetchedAt->toLocal());
}

QString bankLastFetchedTooltip(const std::optional<DateTime>& fetchedAt)
{
    if (!fetchedAt)
        return u"Es wurden noch keine Umsätze vom Bankkonto abgerufen."_s;
    return u"Zuletzt vom Konto abgerufen am "_s + DateTimeFormatting::formattedDateTime(fetchedAt->toLocal()) + u" Uhr."_s;
}

QString chargebackHintText(int count)
{
    // One chargeback is written out as a word, 3 gives "3 Rückbuchungen". Zero has no case of its
    // own and would read "0 Rückbuchungen".
    const QString what = count == 1 ? u"eine Rückbuchung"_s : QString::number(count) + u" Rückbuchungen"_s;
    return u"Auf dem Konto liegt "_s + what
           + u". Das Geld ist zurückgegangen — die zugehörige Rechnung gilt womöglich noch als bezahlt."_s;
}

ManualPaymentReasonDialogContent::ManualPaymentReasonDialogContent(DialogClose<QString> close, QWidget* parent)
    : DialogCard(ThemeHelpers::primaryColor(), parent), close_(std::move(close))
{
    setObjectName(u"manualPaymentReasonDialog"_s);
    // 480 for the content plus the 24 margin on each side, 528 in all; a change of the margins
    // below needs the same change here.
    setFixedWidth(480 + 48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* title = new QLabel(u"Zahlungsgrund"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(ThemeHelpers::titleLarge().font);
    title->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
    column->addWidget(title);

    auto* text = new QLabel(u"Bitte den Grund angeben, warum die Rechnung manuell als bezahlt markiert wird."_s);
    text->setWordWrap(true);
    text->setFont(ThemeHelpers::bodyMedium().font);
    text->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
    column->addWidget(text);

    auto* suggestions = new QWidget;
    auto* wrap = new WrapLayout(suggestions, 8, 8);
    // Each button copies its suggestion, because the loop variable is gone by the time of the
    // press. The field does not exist yet either, but suggest() reads it only when pressed.
    for (const QString& suggestion : {u"Bar bezahlt"_s, u"Mit Karte bezahlt"_s, u"Kontoeingang"_s})
        wrap->addWidget(new ButtonOutlined(suggestion, {.onPressed = [this, suggestion] { suggest(suggestion); }}));
    column->addWidget(suggestions, 0, Qt::AlignHCenter);

    field_ = new QLineEdit;
    field_->setObjectName(u"reasonField"_s);
    field_->setPlaceholderText(u"Grund"_s);
    column->addWidget(field_);
    // refresh() uses confirm_, which is created further down, so the text must not be changed
    // between here and there.
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { confirm(); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] { cancel(); }}));
    confirm_ = new ButtonPrimary(u"Bestätigen"_s, {.onPressed = [this] { confirm(); }});
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // The field starts empty, so this first call disables the confirm button.
    refresh();
    // Focus waits for the next turn of the event loop, when the constructor has finished. With the
    // field as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

void ManualPaymentReasonDialogContent::suggest(const QString& text)
{
    // Setting the text emits textChanged, which is what enables the confirm button; no separate
    // refresh is needed.
    field_->setText(text);
    field_->setCursorPosition(int(text.size()));
    field_->setFocus();
}

bool ManualPaymentReasonDialogContent::canConfirm() const
{
    return !field_->text().trimmed().isEmpty();
}

void ManualPaymentReasonDialogContent::confirm()
{
    // The return key gets here without the button, so its disabled state does not stop an answer
    // of blanks only.
    if (!canConfirm())
        return;
    if (close_)
        close_(field_->text().trimmed());
}

void ManualPaymentReasonDialogContent::cancel()
{
    if (close_)
        close_(std::nullopt);
}

void ManualPaymentReasonDialogContent::refresh()
{
    confirm_->setEnabled(canConfirm());
}

QCoro::Task<std::optional<QString>> showManualPaymentReasonDialog(QWidget* context)
{
    co_return co_await showDialog<QString>(
        context, [](DialogClose<QString> close) -> QWidget* { return new ManualPaymentReasonDialogContent(std::move(close)); });
}

InvoiceTapCard::InvoiceTapCard(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent)
{
    // The style sheet selects by this name, so the background and the round corners stay on the
    // card and do not pass to the widgets inside it.
    setObjectName(u"tapCard"_s);
    // A frame draws its style sheet's background by itself; a button needs to be told.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#tapCard { background: rgba(255, 255, 255, 20); border-radius: 16px; }"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(content);
    // Without an action the card keeps the normal cursor, so it does not look tappable.
    if (hasOnClick())
        setCursor(Qt::PointingHandCursor);
}

