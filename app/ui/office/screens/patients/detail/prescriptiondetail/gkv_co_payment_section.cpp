/*
 * Shows the state of a prescription's co-payment and offers the steps that fit it, from collecting
 * to the form for a failed collection. Rows and buttons are derived afresh from the view model on
 * each build: a collected amount above zero leaves only the correction, otherwise a sent request
 * and then its expired deadline unlock further buttons. Printing calls the view model directly,
 * while collecting and noting an attempt first ask through a dialog in a detached coroutine. The
 * key lists the same inputs as the build, including the clock's effect on the deadline, and must
 * be kept in step with it.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_co_payment_section.h"

#include <memory>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCoPaymentSymbol{0xE227};       // euro
constexpr Symbol kCollectSymbol{0xE8B0};         // receipt
constexpr Symbol kRequestPrintSymbol{0xE8AD};    // print
constexpr Symbol kAttemptSymbol{0xE873};         // note
constexpr Symbol kFailedFormSymbol{0xE14B};      // block
constexpr int kLabelWidth = 170;

// Asks for the amount and hands the typed text on unparsed, so reading and checking it is left to
// the view model. The expected amount is a snapshot from the moment the dialog was opened and
// serves only as the suggested input.
QCoro::Task<void> askCollectedAmount(QPointer<QWidget> context, QPointer<PrescriptionDetailViewModel> viewModel,
                                     std::optional<qint64> expected)
{
    if (!context || !viewModel)
        co_return;
    // Without an expected amount the input starts empty instead of suggesting zero. The string is
    // shared with the dialog so that it outlasts the suspension.
    auto amount = std::make_shared<QString>(expected ? formatCentsToEuroInput(*expected) : QString());
    DialogAlert::Options options;
    options.title = u"Zuzahlung kassieren"_s;
    options.message = u"Die gesamte Zuzahlung der Verordnung (10 % der Heilmittelkosten + 10 EUR) ist am Tag der "
                      u"ersten Behandlung fällig. Beim Kassieren wird die Quittung gedruckt und beim Patienten "
                      u"abgelegt."_s;
    options.maxWidth = 380;
    options.inputController = amount;
    options.inputLabel = u"Betrag in EUR"_s;
    options.primaryLabel = u"Kassieren & Quittung"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context.data(), std::move(options));
    // No answer counts as a cancel, and the view model may have been destroyed while the dialog
    // was open, so nothing is collected in either case.
    if (!answer.value_or(false) || !viewModel)
        co_return;
    co_await viewModel->collectCoPaymentFromInput(*amount);
}

// Follows the same pattern as the collection dialog: guarded pointers by value, a shared string
// for the input and a second check after the wait. The note is passed on as typed, even when
// empty; the rows then show such an attempt with its date alone.
QCoro::Task<void> askAttemptNote(QPointer<QWidget> context, QPointer<PrescriptionDetailViewModel> viewModel)
{
    if (!context || !viewModel)
        co_return;
    auto note = std::make_shared<QString>();
    DialogAlert::Options options;
    options.title = u"Einzugsversuch dokumentieren"_s;
    options.message = u"Für den Vordruck „Erfolgloser Einzug der Zuzahlung\" (§ 43c Abs. 1 SGB V) werden bis zu 3 "
                      u"Einzugsversuche mit Datum und Vermerk festgehalten."_s;
    options.maxWidth = 380;
    options.inputController = note;
    options.inputLabel = u"Vermerk"_s;
    options.inputHint = u"z. B. Patient weigert sich, die Zuzahlung zu leisten"_s;
    options.primaryLabel = u"Speichern"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context.data(), std::move(options));
    if (!answer.value_or(false) || !viewModel)
        co_return;
    co_await viewModel->addCoPaymentAttempt(*note);
}

} // namespace

GkvCoPaymentSection::GkvCoPaymentSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                         QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"GkvCoPaymentSection"_s);
}

// The label doubles as the row's object name and the value text is always named "value", so a row
// and its content can be found by name. The fixed label width lines the values up across
// separately built rows.
QWidget* GkvCoPaymentSection::row(const QString& label, const QString& value, bool dark)
{
    auto* line = new QWidget;
    line->setObjectName(label);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    auto* name = new TextBodyMedium(label, TextOptions{.dark = dark}, FontOverride{.weight = 600});
    name->setFixedWidth(kLabelWidth);
    layout->addWidget(name, 0, Qt::AlignTop);
    auto* shown = new TextBodyMedium(value, TextOptions{.dark = dark});
    shown->setObjectName(u"value"_s);
    layout->addWidget(shown, 1, Qt::AlignTop);
    return line;
}

// Joins the inputs that change the card's rows or buttons. A missing expected amount is written
// "-" so that it differs from an expected amount of 0. A missing collected amount and a stored 0
// both give "0", which matches the build, where both count as open.
QString GkvCoPaymentSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const auto& prescription = vm.state().prescription;
    if (!prescription)
        return u"none"_s;
    const Prescription& p = prescription->prescription;
    const std::optional<qint64> expected = vm.expectedCoPaymentCents();
    const DateTime now = DateTime::now(vm.clock());
    // Time alone can change this card: once the deadline lies behind the view model's clock, the
    // flag turns from 0 to 1 and the key differs although the prescription is unchanged. It has to
    // use the same comparison as the button for the failed collection form.
    const bool deadlinePassed = p.coPaymentReminderSentAt && GkvCoPayment::paymentDeadline(*p.coPaymentReminderSentAt) < now;
    return QStringList{expected ? QString::number(*expected) : u"-"_s,
                       QString::number(p.coPaymentCollectedCents.value_or(0)),
                       p.coPaymentCollectedAt ? p.coPaymentCollectedAt->toIso8601String() : QString(),
                       p.coPaymentReceiptNumber.value_or(QString()),
                       p.coPaymentReminderSentAt ? p.coPaymentReminderSentAt->toIso8601String() : QString(),
                       p.coPaymentAttempts.value_or(QString()), QString::number(deadlinePassed),
                       QString::number(editing())}
        .join(u'|');
}

Section* GkvCoPaymentSection::buildSection()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto& prescription = vm->state().prescription;
    if (!prescription) {
        auto* section = frame(body, u"Zuzahlung"_s, u"Fällig am Tag der ersten Behandlung"_s, kCoPaymentSymbol);
        section->hide();
        return section;
    }
    const Prescription& p = prescription->prescription;
    const bool dark = editing();
    const qint64 collected = p.coPaymentCollectedCents.value_or(0);
    // Whether something was collected is judged by the amount, not by the date or the receipt
    // number. A null or zero amount therefore reads "Noch offen" even if a date is stored.
    const bool isCollected = collected > 0;
    const std::optional<qint64> expected = vm->expectedCoPaymentCents();
    const std::optional<DateTime> sent = p.coPaymentReminderSentAt;
    const std::vector<GkvCoPaymentAttempt> attempts = vm->coPaymentAttempts();

    if (expected)
        column->addWidget(row(u"Erwartete Zuzahlung"_s, formatPriceListCents(*expected), dark));
    QString collectedText = u"Noch offen"_s;
    if (isCollected) {
        collectedText = formatPriceListCents(collected);
        if (p.coPaymentCollectedAt)
            collectedText += u" am "_s + DateTimeFormatting::formattedDate(p.coPaymentCollectedAt->toLocal());
    }
    column->addWidget(row(u"Kassiert"_s, collectedText, dark));
    const QString receipt = p.coPaymentReceiptNumber.value_or(QString());
    // Trimming serves only the test: a receipt number of mere spaces gets no row, any other is
    // shown as stored.
    if (!receipt.trimmed().isEmpty())
        column->addWidget(row(u"Quittung"_s, receipt, dark));
    if (sent) {
        column->addWidget(row(u"Zahlungsaufforderung"_s,
                              u"vom "_s + DateTimeFormatting::formattedDate(sent->toLocal()) + u" — Frist bis "_s
                                  + DateTimeFormatting::formattedDate(GkvCoPayment::paymentDeadline(*sent).toLocal()),
                              dark));
    }
    // Attempts are numbered by their position in the list, starting at 1, so the number is not a
    // stored value.
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        QString text = DateTimeFormatting::formattedDate(attempts[i].date);
        if (!attempts[i].note.isEmpty())
            text += u" — "_s + attempts[i].note;
        column->addWidget(row(u"Einzugsversuch "_s + QString::number(i + 1), text, dark));
    }
    column->addSpacing(8);

    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Captures the local layout by reference, which holds because it is called only during this
    // build. The label also becomes the button's object name, so changing a caption changes the
    // name it is found by.
    const auto addButton = [&](const QString& label, std::function<void()> onPressed, Symbol icon) {
        ButtonSecondary::Options options{.onPressed = std::move(onPressed), .icon = icon};
        auto* button = new ButtonSecondary(label, std::move(options));
        button->setObjectName(label);
        wrap->addWidget(button);
        return button;
    };
    // Collecting stays available in every state. With 2350 cents collected it is the only button,
    // labelled as a correction; with nothing collected and a request past its deadline, it is
    // followed by reprinting the request, documenting an attempt and printing the form.
    addButton(isCollected ? u"Neu kassieren (Korrektur)"_s : u"Kassieren"_s, [this] { showCollectDialog(); },
              kCollectSymbol);
    if (!isCollected) {
        // Stays empty when no expected amount is known: the button still appears, but with no
        // action, since the print needs an amount.
        std::function<void()> printRequest;
        // The amount is copied into the handler, so the print uses the figure shown in this build.
        // A new expected amount changes the key as well.
        if (expected)
            printRequest = [vm, amount = *expected] { detach(vm->printCoPaymentReminder(amount)); };
        addButton(sent ? u"Aufforderung erneut drucken"_s : u"Zahlungsaufforderung drucken"_s, std::move(printRequest),
                  kRequestPrintSymbol);
        if (sent) {
            addButton(u"Einzugsversuch dokumentieren"_s, [this] { showAttemptDialog(); }, kAttemptSymbol);
            // The comparison is strict: at the exact instant of the deadline the form is not
            // offered yet. It is nested under the sent request because the deadline is computed
            // from that date.
            if (GkvCoPayment::paymentDeadline(*sent) < DateTime::now(vm->clock())) {
                std::function<void()> printForm;
                if (expected)
                    printForm = [vm, amount = *expected] { detach(vm->printCoPaymentFailedForm(amount)); };
                addButton(u"Vordruck „Erfolgloser Einzug\" drucken"_s, std::move(printForm), kFailedFormSymbol);
            }
        }
    }
    column->addWidget(buttons);
    return frame(body, u"Zuzahlung"_s, u"Fällig am Tag der ersten Behandlung"_s, kCoPaymentSymbol);
}

void GkvCoPaymentSection::showCollectDialog()
{
    detach(askCollectedAmount(QPointer<QWidget>(this), QPointer<PrescriptionDetailViewModel>(&viewModel()),
                              viewModel().expectedCoPaymentCents()));
}

void GkvCoPaymentSection::showAttemptDialog()
{
    detach(askAttemptNote(QPointer<QWidget>(this), QPointer<PrescriptionDetailViewModel>(&viewModel())));
}
