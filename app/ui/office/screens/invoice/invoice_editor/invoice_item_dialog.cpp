/*
 * Builds a modal form for one invoice line and hands back the description, quantity and price in
 * cents, or nothing when the user cancels. Whether an initial item is given decides between
 * editing and creating, which changes the title, the prefilled texts and the submit label. Money
 * is converted only through the two functions in the options, once when the form is filled and
 * once on submit. The result leaves through the close callback, which the coroutine at the end
 * wires to the shared dialog helper.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_item_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// Appends caption, input and optional error label to the column in that order. Passing null for
// `error` leaves the field without a message; otherwise the label starts hidden and is handed back
// for `submit` to show.
QLineEdit* field(const QString& label, const QString& text, QVBoxLayout* column, QWidget* parent, QLabel** error)
{
    auto* caption = new QLabel(label, parent);
    ThemeHelpers::bodyMediumOnPrimary().applyTo(*caption);
    column->addWidget(caption);
    column->addSpacing(4);
    auto* edit = new QLineEdit(text, parent);
    edit->setMinimumHeight(40);
    column->addWidget(edit);
    if (error) {
        *error = new QLabel(parent);
        ThemeHelpers::bodySmall().withColor(ThemeHelpers::error()).applyTo(**error);
        (*error)->hide();
        column->addWidget(*error);
    }
    column->addSpacing(12);
    return edit;
}

} // namespace

InvoiceItemDialog::InvoiceItemDialog(Options options, DialogClose<InvoiceItemDialogResult> close, QWidget* parent)
    : DialogCard(ThemeHelpers::primaryColor(), parent), options_(std::move(options)), close_(std::move(close))
{
    setObjectName(u"InvoiceItemDialog"_s);
    setMinimumWidth(380);
    setMaximumWidth(460);
    // Reads the member because the `options` parameter was already moved from in the initializer
    // list.
    const bool editing = options_.initial.has_value();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new TextTitleLarge(editing ? u"Posten bearbeiten"_s : u"Posten erstellen"_s,
                                         {.textAlign = Qt::AlignHCenter}, this));
    column->addSpacing(16);
    QString price;
    if (editing && options_.formatMoney) {
        price = options_.formatMoney(options_.initial->unitPriceCents);
        // The validator below admits neither a space nor the euro sign, so a formatted "12,50 €"
        // goes into the field as "12,50".
        price.remove(u" €"_s);
    }
    description_ = field(u"Beschreibung"_s, editing ? options_.initial->description : QString(), column, this,
                         &descriptionError_);
    quantity_ = field(u"Anzahl"_s, editing ? QString::number(options_.initial->quantity) : u"1"_s, column, this,
                      &quantityError_);
    unitPrice_ = field(u"Einzelpreis (€)"_s, price, column, this, nullptr);
    unitPrice_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9,\\.\\-]*"_s), unitPrice_));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [this] {
                                              if (close_)
                                                  close_(std::nullopt);
                                          }},
                                          Scheduler::system(), this));
    submit_ = new ButtonPrimary(editing ? u"Übernehmen"_s : u"Hinzufügen"_s,
                                {.onPressed = [this] { submit(); }, .backgroundColor = ThemeHelpers::secondaryColor()},
                                Scheduler::system(), this);
    buttons->addWidget(submit_);
    column->addLayout(buttons);
}

void InvoiceItemDialog::submit()
{
    const QString description = description_->text().trimmed();
    bool ok = false;
    // `ok` turns false for empty text, "2,5" or a number beyond 64 bits; "0" parses but fails the
    // minimum of 1.
    const qint64 quantity = quantity_->text().trimmed().toLongLong(&ok);
    descriptionError_->setText(u"Bitte eine Beschreibung eingeben."_s);
    // Both messages are updated before the early return, so two bad fields show together and a
    // corrected one loses its message on the next attempt.
    descriptionError_->setVisible(description.isEmpty());
    quantityError_->setText(u"Mindestens 1"_s);
    quantityError_->setVisible(!ok || quantity < 1);
    if (description.isEmpty() || !ok || quantity < 1)
        return;
    // Without a parser the price is 0.
    const qint64 price = options_.parseEuroToCents ? options_.parseEuroToCents(unitPrice_->text().trimmed()) : 0;
    if (close_)
        close_(InvoiceItemDialogResult{description, quantity, price});
}

QCoro::Task<std::optional<InvoiceItemDialogResult>> InvoiceItemDialog::show(QWidget* context, Options options)
{
    // The factory lambda owns the options, and being non-mutable it copies them into the dialog.
    return showDialog<InvoiceItemDialogResult>(context, [options = std::move(options)](DialogClose<InvoiceItemDialogResult> close) {
        return new InvoiceItemDialog(options, std::move(close));
    });
}
