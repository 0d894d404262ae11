/*
 * Shows the appointments of a prescription in a dialog with the patient's name and a summary line
 * above the list. The content widget starts from the given values and listens to a stream, so a
 * changed prescription refreshes summary and list while the dialog is open. The function at the
 * end wraps this widget in the dialog frame and finishes when the dialog does.
 */
#include "app/ui/office/screens/calendar/appointment_quick_view_dialog.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

QString AppointmentQuickViewDialog::patientName(const Patient& patient)
{
    // Trimming removes the joining space when one of the names is empty: "" and "Muster" give
    // "Muster".
    return (patient.firstName + u' ' + patient.lastName).trimmed();
}

AppointmentQuickViewDialog::AppointmentQuickViewDialog(AppointmentQuickViewList::Values values,
                                                       Stream<PrescriptionWithDetails> prescription, Callbacks callbacks,
                                                       const Clock& clock, QWidget* parent)
    : QWidget(parent), values_(std::move(values))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    name_ = new TextTitleSmall(patientName(values_.quickView.patient), {.color = ThemeHelpers::onPrimary()}, 700);
    summary_ = new TextBodySmall(AppointmentQuickViewList::summaryLine(values_.prescription),
                                 {.color = ThemeHelpers::onPrimary()});
    column->addWidget(name_);
    column->addWidget(summary_);
    column->addSpacing(8);
    const auto close = callbacks.close;
    // The list receives the dialog's close callback as beforeOpen, along with the callbacks for
    // opening and for the status.
    list_ = new AppointmentQuickViewList(values_, {.open = callbacks.open, .status = callbacks.status, .beforeOpen = close},
                                         clock);
    column->addWidget(list_);
    // The callback captures this, so the subscription is held as a member of the same object.
    // Stream errors are ignored, and the last values stay visible.
    subscription_ = prescription.listen([this](const PrescriptionWithDetails& value) { show(value); },
                                        [](std::exception_ptr) {});
}

QString AppointmentQuickViewDialog::shownSummary() const
{
    return summary_->text();
}

void AppointmentQuickViewDialog::show(const PrescriptionWithDetails& prescription)
{
    // Only the prescription is replaced; the appointment the dialog was opened for and the
    // patient's name stay as they were. The stored copy is updated first because the list is
    // refilled from it.
    values_.prescription = prescription;
    summary_->setText(AppointmentQuickViewList::summaryLine(prescription));
    list_->setValues(values_);
}

QCoro::Task<void> showAppointmentQuickViewDialog(QWidget* context, AppointmentQuickViewList::Values values,
                                                 Stream<PrescriptionWithDetails> prescription,
                                                 std::function<void(const AppointmentWithDetails&)> open,
                                                 std::function<void(const AppointmentWithDetails&)> status,
                                                 const Clock& clock)
{
    // Copied before values is moved into the builder below, because the primary button needs this
    // appointment too.
    const AppointmentWithDetails shown = values.quickView;
    // The clock is captured by reference and must outlive the dialog; the other captures are
    // copies owned by the builder.
    std::function<QWidget*(DialogClose<bool>)> build = [values = std::move(values), prescription, open, status, shown,
                                                        &clock](DialogClose<bool> close) -> QWidget* {
        auto* content = new AppointmentQuickViewDialog(
            values, prescription, {.open = open, .status = status, .close = [close] { close(std::nullopt); }}, clock);
        DialogAlertContent::Options options;
        options.title = u"Termine des Rezepts"_s;
        options.content = content;
        options.primaryLabel = u"Termin öffnen"_s;
        options.cancelLabel = u"Schließen"_s;
        options.onPrimaryAction = [open, shown] {
            // The open callback may be empty, and calling an empty std::function would throw.
            if (open)
                open(shown);
        };
        return new DialogAlertContent(options, [close] { close(std::nullopt); });
    };
    // The bool carries no meaning here: the close callbacks pass no value, and the result is
    // dropped after waiting.
    QCoro::Task<std::optional<bool>> shownDialog = showDialog<bool>(context, std::move(build));
    co_await shownDialog;
}
