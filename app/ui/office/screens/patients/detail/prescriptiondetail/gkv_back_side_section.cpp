/*
 * Builds the card for the back side of a statutory prescription and runs the dialog that documents
 * an abort of treatment. The view model's state decides both the text shown and which of two abort
 * buttons appears. Button presses start detached coroutines on the view model; documenting first
 * passes through a dialog asking for the reason, while taking the abort back goes there directly.
 * The abort text serves as the card's key and as its visible value, so the two cannot drift apart.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"

#include <memory>

#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace prescription_cards;

namespace {

constexpr Symbol kBackSideSymbol{0xE85D};   // assignment
constexpr Symbol kBackSidePrintSymbol{0xE8AD};      // print
constexpr Symbol kBackSideAbortSymbol{0xE5C9};      // cancel
constexpr Symbol kBackSideRevertSymbol{0xE166};     // undo

// Both pointers are guarded and taken by value, so they live in the coroutine's frame and turn
// null if the card or the view model is destroyed while the dialog is open.
QCoro::Task<void> askTreatmentAbortReason(QPointer<QWidget> context, QPointer<PrescriptionDetailViewModel> viewModel)
{
    if (!context)
        co_return;
    // The dialog's input writes into this shared string. Shared ownership keeps it alive across
    // the suspension, so the text can be read once the dialog has answered.
    auto reason = std::make_shared<QString>();
    DialogAlert::Options options;
    options.title = u"Behandlungsabbruch dokumentieren"_s;
    options.message = u"Der Abbruch gehört auf die Rückseite der Verordnung; nicht erbrachte Einheiten verfallen. "
                      u"Zu viel kassierte Zuzahlung ist zu erstatten (neue Quittung über „Neu kassieren\")."_s;
    options.maxWidth = 380;
    options.inputController = reason;
    options.inputLabel = u"Grund"_s;
    options.inputHint = u"z. B. Therapieziel erreicht, Patient verzogen"_s;
    options.primaryLabel = u"Speichern"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context.data(), std::move(options));
    // A dialog that ends without an answer counts as a cancel, just like an explicit no. The view
    // model is tested again because it may have gone during the wait; the context is no longer
    // needed here.
    if (!answer.value_or(false) || !viewModel)
        co_return;
    co_await viewModel->abortTreatment(*reason);
}

} // namespace

// The instant is converted to local time before formatting, so the day shown is the local one. A
// reason made only of spaces is trimmed to nothing and adds no dash: a reason of "  verzogen "
// ends the text in " — verzogen", one of "   " leaves just the date.
QString treatmentAbortText(const std::optional<DateTime>& abortedAt, const std::optional<QString>& reason)
{
    if (!abortedAt)
        return u"Nein"_s;
    QString text = u"am "_s + DateTimeFormatting::formattedDate(abortedAt->toLocal());
    const QString trimmed = reason.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        text += u" — "_s + trimmed;
    return text;
}

GkvBackSideSection::GkvBackSideSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                       QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"GkvBackSideSection"_s);
}

// Holds what the card shows of the prescription. "Nein" against "am …" also covers the choice of
// abort button, so the timestamp needs no entry of its own. Anything added to the card that
// depends on further state has to be added here too.
QString GkvBackSideSection::key() const
{
    const auto& prescription = viewModel().state().prescription;
    if (!prescription)
        return u"none"_s;
    const Prescription& p = prescription->prescription;
    return treatmentAbortText(p.treatmentAbortedAt, p.abortReason);
}

Section* GkvBackSideSection::buildSection()
{
    // The button handlers capture this raw pointer, so the view model has to outlive the buttons.
    PrescriptionDetailViewModel* vm = &viewModel();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body, 8);
    const auto& prescription = vm->state().prescription;
    if (!prescription) {
        // Nothing to document without a prescription: an empty card keeps the grid's order.
        auto* section = frame(body, u"Rückseite der Verordnung"_s, u"Unterschrift je Behandlungstag"_s, kBackSideSymbol);
        section->hide();
        return section;
    }
    const Prescription& p = prescription->prescription;
    auto* abort = new SectionReadField(u"Behandlungsabbruch"_s, treatmentAbortText(p.treatmentAbortedAt, p.abortReason),
                                       {.placeholder = u"Hinzufügen"_s});
    abort->setObjectName(u"Behandlungsabbruch"_s);
    rows->addWidget(abort);
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    auto* print = new ButtonSecondary(u"Rückseite drucken"_s,
                                      {.onPressed = [vm] { detach(vm->printBackSideDocumentation()); },
                                       .icon = kBackSidePrintSymbol});
    print->setObjectName(u"Rückseite drucken"_s);
    wrap->addWidget(print);
    // Documenting and taking back exclude each other: the presence of the timestamp alone decides,
    // whether or not a reason was stored.
    if (!p.treatmentAbortedAt) {
        auto* document = new ButtonSecondary(u"Behandlungsabbruch dokumentieren"_s,
                                             {.onPressed = [this] { showAbortDialog(); }, .icon = kBackSideAbortSymbol});
        document->setObjectName(u"Behandlungsabbruch dokumentieren"_s);
        wrap->addWidget(document);
    } else {
        auto* revert = new ButtonSecondary(u"Abbruch zurücknehmen"_s,
                                           {.onPressed = [vm] { detach(vm->revertTreatmentAbort()); },
                                            .icon = kBackSideRevertSymbol});
        revert->setObjectName(u"Abbruch zurücknehmen"_s);
        wrap->addWidget(revert);
    }
    rows->addWidget(buttons);
    return frame(body, u"Rückseite der Verordnung"_s, u"Unterschrift je Behandlungstag"_s, kBackSideSymbol);
}

void GkvBackSideSection::showAbortDialog()
{
    detach(askTreatmentAbortReason(QPointer<QWidget>(this), QPointer<PrescriptionDetailViewModel>(&viewModel())));
}
