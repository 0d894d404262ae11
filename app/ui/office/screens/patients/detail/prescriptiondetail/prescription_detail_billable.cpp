/*
 * Decides when a prescription may be marked billable by hand, stores that mark, and cancels the
 * appointments still ahead. The two const methods only read the state and the clock; the
 * coroutines write through the entity service and report by toast. markAsBillable does not ask
 * canMarkAsBillable itself. Cancelling writes the appointments but leaves the lists in the state
 * untouched here.
 */
#include <algorithm>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// True when every appointment is over and there are fewer than prescribed: with 6 prescribed and 4
// past the answer is true, with 6 past it is false. Without a prescribed number one past
// appointment is enough.
bool PrescriptionDetailViewModel::canMarkAsBillable() const
{
    const PrescriptionDetailState& s = state();
    if (!s.prescription || s.prescription->prescription.manuallyBillable || isBilled_ || s.appointments.empty())
        return false;
    const DateTime now = DateTime::now(clock());
    // all_of is true for an empty list, which is why the check above rules that out. An
    // appointment ending exactly now is not over yet.
    const bool allOver = std::all_of(s.appointments.begin(), s.appointments.end(),
                                     [&](const AppointmentWithDetails& entry) { return entry.appointment.end < now; });
    if (!allOver)
        return false;
    const qint64 prescribed = s.prescription->prescription.numberOfAppointments.value_or(0);
    return prescribed <= 0 || qint64(s.appointments.size()) < prescribed;
}

// Writes the whole prescription with the flag set, not a single column, from a copy taken before
// the suspension.
QCoro::Task<void> PrescriptionDetailViewModel::markAsBillable()
{
    if (!state().prescription)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = dependencies_.entities;
    Prescription marked = state().prescription->prescription;
    marked.manuallyBillable = true;
    bool written = false;
    try {
        QCoro::Task<bool> writing = entities->update<Prescription>(marked);
        written = co_await writing;
    } catch (...) {
        devLog(u"❌ Prescription not marked billable: "_s + describeError(std::current_exception()));
    }
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), u"Fehler beim Aktualisieren des Rezepts"_s);
        co_return;
    }
    // The shown prescription may have changed during the write; the marked copy replaces it only
    // when the id is still the same.
    if (state().prescription && state().prescription->prescription.id == marked.id) {
        update([&](PrescriptionDetailState& s) { s.prescription = s.prescription->copyWith({.prescription = marked}); });
    }
    toastService().logInfo(context(), u"Rezept als abrechenbar markiert"_s);
}

// Appointments that start after now and are not cancelled; one already running is left out. A
// billed prescription yields an empty list.
std::vector<AppointmentWithDetails> PrescriptionDetailViewModel::futureCancelableAppointments() const
{
    std::vector<AppointmentWithDetails> future;
    if (isBilled_)
        return future;
    const DateTime now = DateTime::now(clock());
    for (const AppointmentWithDetails& entry : state().appointments) {
        if (!entry.appointment.wasCanceled() && now < entry.appointment.start)
            future.push_back(entry);
    }
    return future;
}

QCoro::Task<void> PrescriptionDetailViewModel::cancelAllFutureAppointments()
{
    if (blockIfBilled(u"Das Rezept wurde bereits abgerechnet – die Termine können nicht mehr abgesagt werden."_s))
        co_return;
    // An own copy, so the loop does not depend on the state staying the same between its
    // suspensions.
    const std::vector<AppointmentWithDetails> future = futureCancelableAppointments();
    if (future.empty()) {
        toastService().logInfo(context(), u"Keine zukünftigen Termine zum Absagen"_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = dependencies_.entities;
    int failures = 0;
    std::exception_ptr failure;
    // The writes run one after another. A false answer is counted and the loop goes on, while an
    // exception ends it and the appointments already written stay cancelled.
    try {
        for (const AppointmentWithDetails& entry : future) {
            // The old status reason is removed, since it belonged to the status being replaced.
            const Appointment cancelled =
                entry.appointment.copyWith({.status = u"canceledByOffice"_s, .statusReason = clear});
            QCoro::Task<bool> writing = entities->update<Appointment>(cancelled);
            if (!co_await writing)
                ++failures;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        devLog(u"❌ Failed to cancel future appointments: "_s + describeError(failure));
        if (alive)
            toastService().logError(context(), u"Termine konnten nicht abgesagt werden."_s);
        co_return;
    }
    if (!alive)
        co_return;
    // Singular and plural differ: 1 gives "1 Termin konnte", 3 gives "3 Termine konnten".
    if (failures > 0) {
        toastService().logError(context(), QString::number(failures)
                                                + (failures == 1 ? u" Termin konnte"_s : u" Termine konnten"_s)
                                                + u" nicht abgesagt werden."_s);
        co_return;
    }
    const int count = int(future.size());
    QString message = QString::number(count) + (count == 1 ? u" Termin"_s : u" Termine"_s) + u" abgesagt."_s;
    // The list is not empty here, so front() is valid; the first entry's address stands for the
    // whole list.
    if (!future.front().patient.email.value_or(QString()).trimmed().isEmpty())
        message += u" Der Patient erhält in Kürze eine Benachrichtigung."_s;
    toastService().logInfo(context(), message);
}

QCoro::Task<void> PrescriptionDetailViewModel::cancelFutureAndMarkAsBillable()
{
    co_await cancelAllFutureAppointments();
    co_await markAsBillable();
}
