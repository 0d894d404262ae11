/*
 * Lists the appointments held by a prescription object together with the one now open, as tappable
 * rows in order of their start. The constructor does all the work once: it filters, wraps and
 * sorts the appointments, then puts either the rows or an empty text into a section. The tab does
 * not follow later changes, so new data needs a new tab.
 */
#include "app/ui/office/screens/appointments/detail/other_appointments_tab.h"

#include <algorithm>

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kOtherAppointmentsTabSymbol{0xE916};

} // namespace

// The rows and the page opened from them need a full aggregate, while the list holds bare
// appointments; the shared parts are therefore borrowed from the shown one.
AppointmentWithDetails OtherAppointmentsTab::aggregateFor(const Appointment& other, const AppointmentWithDetails& shown)
{
    AppointmentWithDetails entry;
    entry.appointment = other;
    entry.therapist = shown.therapist;
    entry.patient = shown.patient;
    entry.treatments = shown.treatments;
    entry.patientHasUnsignedDocuments = shown.patientHasUnsignedDocuments;
    return entry;
}

OtherAppointmentsTab::OtherAppointmentsTab(const AppointmentWithDetails& shown, const PrescriptionWithDetails& prescription,
                                           Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"OtherAppointmentsTab"_s);
    std::vector<AppointmentWithDetails> entries;
    for (const Appointment& appointment : prescription.appointments) {
        if (!appointment.deleted)
            entries.push_back(aggregateFor(appointment, shown));
    }
    // A stable sort keeps appointments with the same start in the order in which the prescription
    // lists them.
    std::stable_sort(entries.begin(), entries.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        return a.appointment.start < b.appointment.start;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 80);
    QWidget* body = nullptr;
    if (entries.empty()) {
        // rows_ stays null on this path, and isEmpty() relies on that.
        body = new TextEmptyListOnPrimary(u"Keine weiteren Termine"_s, kOtherAppointmentsTabSymbol);
    } else {
        // The id is copied because the row callback outlives the constructor's arguments. It
        // decides whether a tap returns to the overview or opens another appointment, and it is
        // also handed to the row model.
        const std::optional<qint64> shownId = shown.appointment.id;
        rows_ = new AppointmentRowsView(!shown.patient.deleted, [callbacks, shownId](const AppointmentRow& row) {
            if (row.entry.appointment.id == shownId) {
                if (callbacks.showOverview)
                    callbacks.showOverview();
            } else if (callbacks.openAppointment) {
                callbacks.openAppointment(row.entry);
            }
        });
        rows_->setRows(AppointmentRowsModel::rowsFor(entries, shownId, clock));
        body = rows_;
    }
    layout->addWidget(new Section(body, {.title = u"Weitere Termine"_s, .padding = QMargins(16, 8, 16, 16), .icon = kOtherAppointmentsTabSymbol}));
    layout->addStretch(1);
}
