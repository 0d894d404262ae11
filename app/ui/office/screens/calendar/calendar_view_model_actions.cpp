// The calendar's appointment actions: guards, status changes, cancelling, bulk completion, moving,
// resizing, blockers, booking from a slot and the change e-mails.
//
// Decided, where the obvious reading would lose or misreport data:
// - Bulk completion updates each target on its own (all started together) and reverts only the rows whose
//   update failed, so the local table matches the backend and the failed count is true.
// - The status cycle leaving the cancelled group runs the same right and full-prescription checks as the
//   status dialog.
// - Cancel and move toasts name the prepared e-mail only once the backend prepared it (waited for at most
//   two seconds); otherwise they say what happened to the appointment.

#include "app/ui/office/screens/calendar/calendar_view_model.h"

#include <algorithm>


#include "app/data/entities/prescription.h"
#include "app/data/services/appointments/quick_view_utils.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/calendar_appointment_rules.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/shared/main/help_tab_request.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
namespace rules = calendar_appointment_rules;

namespace {

// Handed to timeChangeBlock as the action being attempted, so the guard's one reason text covers
// creating, moving and cancelling alike.
const QString kTimeChangeAction = u"Termine erstellen, verschieben oder absagen"_s;
const QString kStatusError = u"Status konnte nicht geändert werden."_s;
// Starts with a space because it is appended to a finished sentence such as "Termin abgesagt."
// within the same toast.
const QString kPreparedMail = u" E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s;

// The line of a toast that says why the patient's e-mail about the change was not prepared.
QString notPreparedMail(const QString& reason)
{
    // The leading line break puts the reason on its own line below the sentence it is appended to.
    return u"\nKeine E-Mail an den Patienten vorbereitet: "_s + reason;
}

// Appointment rows carry the status as its database text, so each write converts the enum here;
// appointmentStatus() reads it back as the enum.
QString statusValue(AppointmentStatus status)
{
    return dbValue(status);
}

// A toast sits on the window's overlay and outlives a rebuilt calendar: its button does nothing once the
// view model that made it is gone.
std::function<void()> whileCalendarAlive(LifeGuard::Token alive, std::function<void()> action)
{
    // The returned closure owns both the token and the action. The actions passed in capture this,
    // so the token has to be tested before the action runs; a click after the view model's end
    // then does nothing instead of reaching a destroyed object.
    return [alive = std::move(alive), action = std::move(action)] {
        if (alive)
            action();
    };
}

} // namespace

// --- Guards ---

bool CalendarViewModel::blockIfNoTimeChangeRight()
{
    // Without an injected guard nothing is blocked. Otherwise a returned reason means refusal: it
    // is shown as a toast, and true tells the caller to stop.
    if (!d_.timeChangeBlock)
        return false;
    const std::optional<QString> reason = d_.timeChangeBlock(kTimeChangeAction);
    if (!reason)
        return false;
    toastService().logBlocked(context(), *reason);
    return true;
}

// Billing is tracked by prescription, not by appointment: one billed invoice locks every
// appointment of its prescription. An appointment without a prescription, such as a blocker,
// therefore counts as not billed.
bool CalendarViewModel::isAppointmentBilled(const AppointmentWithDetails& appointment) const
{
    const std::optional<qint64> prescriptionId = appointment.appointment.prescriptionId;
    return prescriptionId && billedPrescriptionIds_.contains(*prescriptionId);
}

// Returns true when the caller must stop, and has then already told the user why. Callers chain
// these guards with ||, so the first one that refuses shows its toast and the rest are not asked.
bool CalendarViewModel::blockIfBilled(const AppointmentWithDetails& appointment)
{
    if (!isAppointmentBilled(appointment))
        return false;
    toastService().logBlocked(context(),
                              u"Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden."_s);
    return true;
}

// Used by move and resize, which must leave an appointment alone once its status is concluded. The
// rule supplies both the decision and the text: no message means the change may go on.
bool CalendarViewModel::blockIfConcluded(const AppointmentWithDetails& appointment)
{
    const std::optional<QString> message = rules::concludedBlockMessage(appointment.appointment.appointmentStatus());
    if (!message)
        return false;
    toastService().logBlocked(context(), *message);
    return true;
}

// --- Local writes ---

QCoro::Task<void> CalendarViewModel::writeLocal(Appointment appointment)
{
    // Writes to the local table alone, without asking the backend. The local copy of the pointer
    // keeps the service alive for the length of the coroutine, even if the view model goes away
    // during the wait.
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    QCoro::Task<void> store = entities->getConfig<Appointment>().dao->insertOrUpdate(std::move(appointment));
    co_await std::move(store);
}

// Second half of an optimistic write: the caller has already stored the changed row locally and
// marked it busy. A false answer from the backend puts the row as it was before back into the
// local table and shows errorText; the result tells the caller whether the change stands. The
// caller's before must be the untouched row, since it is written back whole.
QCoro::Task<bool> CalendarViewModel::pushStatusUpdate(Appointment before, Appointment changed, QString errorText)
{
    const auto alive = lifeToken();
    // The shared services are copied out of d_ up front because the view model may be destroyed
    // while the request runs. The revert and the busy mark must still be handled then; the toast
    // is the part that needs a living view model.
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const std::shared_ptr<CalendarGlobals> globals = d_.globals;
    const std::shared_ptr<ToastService> toasts = d_.toasts;
    const qint64 id = changed.id.value_or(0);
    bool written = false;
    std::exception_ptr failure;
    try {
        written = co_await entities->update(changed);
        if (!written) {
            QCoro::Task<void> revert = entities->getConfig<Appointment>().dao->insertOrUpdate(before);
            co_await std::move(revert);
            if (alive)
                toasts->logError(context(), errorText);
        }
    } catch (...) {
        // The exception is kept rather than passed on at once, so the busy mark below is released
        // on the failing path too. Otherwise the appointment would stay marked as being saved.
        failure = std::current_exception();
    }
    globals->unmarkStatusBusy(QList<qint64>{id});
    if (failure)
        std::rethrow_exception(failure);
    co_return written;
}

// Shows the new status at once and asks the backend afterwards. The order is: mark busy, change
// the local row, confirm to the user, then push. pushStatusUpdate clears the busy mark, and a
// refusal follows the success toast with errorText.
QCoro::Task<void> CalendarViewModel::writeStatusOptimistically(Appointment before, Appointment changed, QString errorText)
{
    const auto alive = lifeToken();
    d_.globals->markStatusBusy(QList<qint64>{changed.id.value_or(0)});
    co_await writeLocal(changed);
    if (!alive)
        co_return;
    toastService().logInfo(context(), u"Status erfolgreich geändert."_s);
    co_await pushStatusUpdate(std::move(before), std::move(changed), std::move(errorText));
}

// --- Status ---

void CalendarViewModel::cycleAppointmentStatus(const AppointmentWithDetails& appointment)
{
    // Billed appointments are turned away before the tap is counted, so refused taps do not feed
    // the bulk completion hint.
    if (blockIfBilled(appointment))
        return;
    // Must run before the status write starts: the tap counts while the appointment is still
    // planned, and the write below would change that.
    trackManualStatusTap(appointment);
    const AppointmentStatus current = appointment.appointment.appointmentStatus();
    const AppointmentStatus next = rules::nextCycleStatus(current);
    // A no-show is not written straight away. It goes through the status dialog, opened with that
    // status as its starting choice, where a reason can be given as well.
    if (next == AppointmentStatus::didNotShowUp) {
        detach(changeAppointmentStatus(appointment, AppointmentStatus::didNotShowUp));
        return;
    }
    // The appointment arrives by reference, but cycleStatus takes it by value, so the detached
    // coroutine works on its own copy after this function has returned.
    detach(cycleStatus(appointment, next));
}

QCoro::Task<void> CalendarViewModel::cycleStatus(AppointmentWithDetails appointment, AppointmentStatus next)
{
    const auto alive = lifeToken();
    const AppointmentStatus current = appointment.appointment.appointmentStatus();
    // The checks below apply to one direction: from a cancelled status to one that is not
    // cancelled. Other steps of the cycle go straight to the write.
    if (rules::isCancelled(current) && !rules::isCancelled(next)) {
        // Leaving the cancelled group needs what the status dialog asks for.
        if (blockIfNoTimeChangeRight())
            co_return;
        if (const std::optional<qint64> prescriptionId = appointment.appointment.prescriptionId) {
            const std::shared_ptr<UniversalEntityService> entities = d_.entities;
            // Reads the store afresh instead of relying on what the calendar shows, because the
            // prescription may have appointments on other days. If the prescription is not found,
            // the fullness check is skipped.
            const std::vector<Prescription> prescriptions = co_await entities->getAll<Prescription>();
            if (!alive)
                co_return;
            const auto found = std::find_if(prescriptions.begin(), prescriptions.end(),
                                            [&](const Prescription& p) { return p.id == prescriptionId; });
            if (found != prescriptions.end()) {
                const std::vector<Appointment> all = co_await entities->getAll<Appointment>();
                if (!alive)
                    co_return;
                // Gathers all appointments of the prescription, whatever their status, and leaves
                // it to the rule to decide which of them use up a place. A prescription without a
                // number of appointments is passed as 0.
                std::vector<Appointment> ofPrescription;
                std::copy_if(all.begin(), all.end(), std::back_inserter(ofPrescription),
                             [&](const Appointment& a) { return a.prescriptionId == prescriptionId; });
                if (rules::prescriptionIsFull(static_cast<int>(found->numberOfAppointments.value_or(0)), ofPrescription)) {
                    toastService().logBlocked(
                        context(), u"Das Rezept ist bereits voll — der abgesagte Termin kann nicht reaktiviert werden."_s);
                    co_return;
                }
            }
        }
    }
    const Appointment before = appointment.appointment;
    // The reason belonged to the old status, so it is cleared explicitly; a plain copy would carry
    // it over to the new one.
    const Appointment changed =
        before.copyWith({.status = statusValue(next), .statusReason = Clearable<QString>(clear)});
    co_await writeStatusOptimistically(before, changed, kStatusError);
}

QCoro::Task<void> CalendarViewModel::changeAppointmentStatus(AppointmentWithDetails appointment,
                                                             std::optional<AppointmentStatus> initialStatus,
                                                             std::optional<PrescriptionWithDetails> prescription)
{
    // Nothing can be asked without a window, and a billed appointment is refused before the dialog
    // opens, so the user does not fill it in for nothing.
    if (!context() || blockIfBilled(appointment))
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    // The dialog's own keys must not step the quick view meanwhile.
    detachQuickViewKeys();
    // outcomeOf catches an exception from the dialog as a value. That way the quick view gets its
    // arrow keys back first, and the error is passed on afterwards.
    const Outcome<std::optional<CalendarDialogs::StatusChoice>> answer =
        co_await outcomeOf(dialogs->chooseAppointmentStatus(context(), appointment.appointment, initialStatus));
    if (!alive)
        co_return;
    attachQuickViewKeys();
    if (answer.error)
        std::rethrow_exception(answer.error);
    // Two levels of optional: the outer one is empty if the dialog gave no result, the inner one
    // if the user closed it without choosing. Both end the action without a write.
    const std::optional<CalendarDialogs::StatusChoice> choice = answer.value ? *answer.value : std::nullopt;
    if (!choice)
        co_return;
    co_await saveStatusChoice(std::move(appointment), *choice, std::move(prescription));
}

// Applies the rules to the status picked in the dialog and writes it. The time change right is
// needed only when the change crosses the border of the cancelled group; other changes pass
// without it.
QCoro::Task<void> CalendarViewModel::saveStatusChoice(AppointmentWithDetails appointment,
                                                      CalendarDialogs::StatusChoice choice,
                                                      std::optional<PrescriptionWithDetails> prescription)
{
    const AppointmentStatus old = appointment.appointment.appointmentStatus();
    if (rules::crossesCancelledGroup(old, choice.status) && blockIfNoTimeChangeRight())
        co_return;
    // The fullness check runs only when the caller handed in the prescription with its
    // appointments. It counts the rows in that object, so their freshness depends on the caller.
    if (rules::isCancelled(old) && !rules::isCancelled(choice.status) && prescription &&
        rules::prescriptionIsFull(static_cast<int>(prescription->prescription.numberOfAppointments.value_or(0)),
                                  prescription->appointments)) {
        toastService().logBlocked(context(),
                                  u"Das Rezept ist bereits voll — der abgesagte Termin kann nicht reaktiviert werden."_s);
        co_return;
    }
    // A reason of spaces alone trims to nothing and clears the stored reason; otherwise the
    // trimmed text is stored. Choosing no reason therefore removes an earlier one rather than
    // keeping it.
    const QString reason = choice.reason.value_or(QString()).trimmed();
    const Appointment before = appointment.appointment;
    const Appointment changed = before.copyWith(
        {.status = statusValue(choice.status),
         .statusReason = reason.isEmpty() ? Clearable<QString>(clear) : Clearable<QString>(reason)});
    // Set only for a fresh cancellation. Going from one cancelled status to another does not mark
    // a new e-mail as started by the user.
    if (rules::isCancelled(choice.status) && !rules::isCancelled(old) && d_.flags)
        d_.flags->heldMailTriggeredByUser->setValue(true);
    co_await writeStatusOptimistically(before, changed, kStatusError);
}

// Recognises someone working through past appointments one by one. Taps on appointments that are
// still planned although they are past count towards a run; other taps neither extend nor reset
// it.
void CalendarViewModel::trackManualStatusTap(const AppointmentWithDetails& appointment)
{
    if (!appointment.appointment.isPastPlanned(*d_.clock))
        return;
    const QDate day = appointment.appointment.start.toLocal().toQDate();
    const DateTime tappedAt = now();
    // A run goes on if the tap is for the same appointment day and at most 45 seconds after the
    // previous one. With a tap at 10:00:00, one at 10:00:45 makes the count 2, while one at
    // 10:00:46 starts again at 1. The time is measured from the latest tap, so a long run survives
    // as long as no single pause is too long.
    if (lastStatusTapDay_ == day && lastStatusTapAt_ &&
        !lastStatusTapAt_->add(std::chrono::seconds(45)).isBefore(tappedAt))
        ++statusTapCount_;
    else
        statusTapCount_ = 1;
    lastStatusTapDay_ = day;
    lastStatusTapAt_ = tappedAt;
    // A single tap says nothing about a pattern, so the hint is considered from the second tap of
    // a run onwards.
    if (statusTapCount_ < 2)
        return;
    const QList<qint64> ids = selectedIds();
    const int remaining = d_.globals->plannedPastAppointmentsCountForDay(appointment.appointment.start.toLocal().dateOnly(),
                                                                         QSet<qint64>(ids.begin(), ids.end()));
    if (remaining - 1 <= 0)
        d_.globals->bulkStatusHintDay.setValue(day);
}

// Forgets the run of taps and also takes down a bulk hint that is showing, so the next tap starts
// counting at 1.
void CalendarViewModel::resetManualStatusTapTracking()
{
    lastStatusTapDay_.reset();
    lastStatusTapAt_.reset();
    statusTapCount_ = 0;
    d_.globals->bulkStatusHintDay.setValue(std::nullopt);
}

// --- Cancel ---

void CalendarViewModel::cancelAppointment(const AppointmentWithDetails& appointment)
{
    // The right is checked first, so a user without it sees that reason even when the prescription
    // is billed too.
    if (blockIfNoTimeChangeRight() || blockIfBilled(appointment))
        return;
    detach(runCancel(appointment));
}

// Waits for the session's pending change e-mails and reports how that went: prepared, failed with
// a reason, or neither. Callers word their toast by these three cases.
QCoro::Task<ChangeMailFlush> CalendarViewModel::waitForChangeMails()
{
    const std::shared_ptr<CalendarSession> session = d_.session;
    const ChangeMailFlush flush = co_await session->waitForPendingMailFlush();
    co_return flush;
}

// Cancels as "cancelled by the patient" without a reason. The local row changes first; the backend
// follows. If no e-mail is due the toast appears at once; if one is due, the toast waits for the
// backend and the e-mail, since its text depends on both.
QCoro::Task<void> CalendarViewModel::runCancel(AppointmentWithDetails appointment)
{
    const auto alive = lifeToken();
    const Appointment before = appointment.appointment;
    const Appointment changed = before.copyWith(
        {.status = statusValue(AppointmentStatus::canceledByPatient), .statusReason = Clearable<QString>(clear)});
    co_await writeLocal(changed);
    if (!alive)
        co_return;
    // The appointment's own end and the patient decide whether an e-mail is due. The result is
    // kept in one variable because the choice between the early and the late toast must not flip
    // during the waits.
    const bool mailDue = rules::changeMailDue(appointment.patient, before.end, now());
    if (mailDue && d_.flags)
        d_.flags->heldMailTriggeredByUser->setValue(true);
    if (!mailDue && contextMounted())
        toastService().logInfo(context(), u"Termin abgesagt."_s);
    d_.globals->markStatusBusy(QList<qint64>{changed.id.value_or(0)});
    const bool written = co_await pushStatusUpdate(before, changed, u"Termin konnte nicht abgesagt werden."_s);
    if (!alive || !mailDue)
        co_return;
    // Flushed after the backend has answered, then awaited, so that the wait below covers the
    // e-mail belonging to this cancellation.
    flushPendingChangeMails();
    const ChangeMailFlush mail = co_await waitForChangeMails();
    // A refused cancellation ends here without a second toast: pushStatusUpdate has already put
    // the row back and shown the error.
    if (!alive || !written || !contextMounted())
        co_return;
    if (mail.prepared)
        toastService().logInfoWithAction(context(), u"Termin abgesagt."_s + kPreparedMail, u"Zur E-Mail"_s,
                                         whileCalendarAlive(alive, [this] { detach(openPendingMails()); }));
    else if (mail.failure)
        toastService().logWarning(context(), u"Termin abgesagt."_s + notPreparedMail(*mail.failure));
    else
        toastService().logInfo(context(), u"Termin abgesagt."_s);
}

// --- Bulk completion ---

QCoro::Task<void> CalendarViewModel::markAllAppointmentsCompletedForDay(DateTime day)
{
    const auto alive = lifeToken();
    // The hint has served its purpose once the bulk action is used, so it is taken down and
    // remembered as seen before any work starts, even if the day turns out to have nothing to
    // complete.
    d_.globals->bulkStatusHintDay.setValue(std::nullopt);
    if (d_.hints)
        d_.hints->markSeen(u"day_head_bulk_status"_s);
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const std::shared_ptr<CalendarGlobals> globals = d_.globals;
    const std::vector<Appointment> all = co_await entities->getAll<Appointment>();
    if (!alive)
        co_return;
    // Read after the wait, so the selection in force now decides which columns are completed, not
    // the one from before the store was read.
    const QList<qint64> ids = selectedIds();
    // The rule narrows the store to the selected therapists, leaves billed prescriptions to its
    // own judgement and compares the day as a local calendar date, because a UTC date could be off
    // by one near midnight.
    const std::vector<Appointment> targets = rules::bulkCompletionTargets(
        all, QSet<qint64>(ids.begin(), ids.end()), billedPrescriptionIds_, day.toLocal().toQDate(), now());
    if (targets.empty()) {
        toastService().logInfo(context(), u"Keine geplanten Termine an diesem Tag."_s);
        co_return;
    }
    QList<qint64> targetIds;
    std::vector<Appointment> completed;
    // completed and targets stay in the same order, so an index names the new row in one and its
    // original in the other. The revert below depends on this.
    for (const Appointment& target : targets) {
        targetIds << target.id.value_or(0);
        completed.push_back(target.copyWith({.status = statusValue(AppointmentStatus::completed)}));
    }
    globals->markStatusBusy(targetIds);
    int failed = 0;
    std::exception_ptr failure;
    try {
        // All rows change locally in one write before the first request, so the day turns
        // completed in one go.
        QCoro::Task<void> store = entities->getConfig<Appointment>().dao->insertAll(completed);
        co_await std::move(store);
        // One request per row, all under way at once; each outcome is known on its own.
        std::vector<QCoro::Task<Outcome<bool>>> updates;
        updates.reserve(completed.size());
        for (const Appointment& row : completed)
            updates.push_back(outcomeOf(entities->update(row)));
        // Waits for the requests in list order. An exception and a false answer are treated alike:
        // the row counts as failed and its original is written back, while the other rows keep
        // their new status.
        for (std::size_t index = 0; index < updates.size(); ++index) {
            const Outcome<bool> outcome = co_await std::move(updates[index]);
            if (outcome.error || !outcome.value.value_or(false)) {
                ++failed;
                QCoro::Task<void> revert = entities->getConfig<Appointment>().dao->insertOrUpdate(targets[index]);
                co_await std::move(revert);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Released before the life check and before an error is passed on, because the busy marks live
    // in the shared globals and would outlast this view model.
    globals->unmarkStatusBusy(targetIds);
    if (failure)
        std::rethrow_exception(failure);
    if (!alive)
        co_return;
    // Both toasts can appear: with 5 targets and 2 failures, one reports 3 completed appointments
    // and the other 2 failed ones.
    const int succeeded = static_cast<int>(targets.size()) - failed;
    if (succeeded > 0)
        toastService().logInfo(context(), rules::completedCountText(succeeded));
    if (failed > 0)
        toastService().logError(context(), rules::failedCountText(failed));
}

// --- Move and resize ---

QCoro::Task<void> CalendarViewModel::rescheduleAppointment(AppointmentWithDetails appointment, DateTime newStart,
                                                           Therapist target)
{
    if (blockIfNoTimeChangeRight() || blockIfBilled(appointment) || blockIfConcluded(appointment))
        co_return;
    const auto alive = lifeToken();
    if (d_.flags)
        d_.flags->heldMailTriggeredByUser->setValue(true);
    const Appointment before = appointment.appointment;
    // The length is carried over as elapsed time, so a move does not change it: 09:00 to 09:45
    // moved to 14:10 ends at 14:55.
    const auto duration = std::chrono::microseconds(before.end.microsecondsSinceEpoch() - before.start.microsecondsSinceEpoch());
    const DateTime newEnd = newStart.add(duration);
    // A target without an id keeps the appointment with its present therapist.
    const Appointment moved =
        before.copyWith({.therapistId = target.id.value_or(before.therapistId), .start = newStart, .end = newEnd});
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    // The throwing variant is used because the error itself is needed: rescheduleErrorMessage
    // turns it into the text for the user, which a bare false could not supply.
    const Outcome<void> outcome = co_await outcomeOf(entities->updateOrThrow(moved));
    if (!alive || !contextMounted())
        co_return;
    if (outcome.error) {
        toastService().logError(context(), rules::rescheduleErrorMessage(outcome.error));
        co_return;
    }
    // Judged by the new end, not the old one: what matters for the patient is when the moved
    // appointment takes place.
    const bool mailDue = rules::changeMailDue(appointment.patient, newEnd, now());
    ChangeMailFlush mail;
    if (mailDue) {
        flushPendingChangeMails();
        mail = co_await waitForChangeMails();
        if (!alive || !contextMounted())
            co_return;
    }
    // Copied into the undo closure, so that undoing later still knows whether an e-mail was
    // already waiting for approval.
    const bool prepared = mail.prepared;
    const auto undo = whileCalendarAlive(alive, [this, before, prepared] { detach(undoMove(before, prepared)); });
    if (prepared)
        toastService().logInfoWithAction(context(), u"Termin verschoben."_s + kPreparedMail, u"Rückgängig"_s, undo,
                                         u"Zur E-Mail"_s, whileCalendarAlive(alive, [this] { detach(openPendingMails()); }));
    else if (mail.failure)
        toastService().logInfoWithAction(context(), u"Termin verschoben."_s + notPreparedMail(*mail.failure),
                                         u"Rückgängig"_s, undo);
    else
        toastService().logInfoWithAction(context(), u"Termin verschoben."_s, u"Rückgängig"_s, undo);
}

// Writes the appointment back as it was before the move, backend first and then the local table.
// If the backend refuses or throws, it ends quietly and the moved appointment stays. The extra
// toast appears only if an e-mail had been prepared, because undoing the move does not withdraw
// it.
QCoro::Task<void> CalendarViewModel::undoMove(Appointment before, bool mailWasPrepared)
{
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Outcome<bool> outcome = co_await outcomeOf(entities->update(before));
    if (outcome.error || !outcome.value.value_or(false) || !alive)
        co_return;
    co_await writeLocal(before);
    if (!alive || !mailWasPrepared || !contextMounted())
        co_return;
    toastService().logInfoWithAction(
        context(),
        u"Verschieben rückgängig gemacht. Die vorbereitete E-Mail wartet weiter unter Nachrichten › Freigabe — dort bitte prüfen oder verwerfen."_s,
        u"Zur E-Mail"_s, whileCalendarAlive(alive, [this] { detach(openPendingMails()); }));
}

// Returns a pointer into therapistsWithDetails_, or null for an unknown id. It is valid only until
// that list changes, so use it at once or copy the entry; do not keep it across a co_await.
const TherapistWithDetails* CalendarViewModel::therapistWithDetails(qint64 therapistId) const
{
    for (const TherapistWithDetails& entry : therapistsWithDetails_) {
        if (entry.therapist.id == therapistId)
            return &entry;
    }
    return nullptr;
}

QCoro::Task<void> CalendarViewModel::resizeAppointment(AppointmentWithDetails appointment, DateTime newStart,
                                                       DateTime newEnd)
{
    if (blockIfNoTimeChangeRight() || blockIfBilled(appointment) || blockIfConcluded(appointment))
        co_return;
    const Appointment before = appointment.appointment;
    // A drag that leaves no positive length or ends where it began is dropped without a toast or a
    // write. For 10:00 to 10:30, a new end of 10:00 and an unchanged 10:30 both stop here.
    if (!newEnd.isAfter(newStart) ||
        (newStart.isAtSameMomentAs(before.start) && newEnd.isAtSameMomentAs(before.end)))
        co_return;
    // Checked locally before the request, against the therapist's details and the practice's
    // scheduling mode. The therapist may be unknown, in which case the rule receives null.
    if (const std::optional<QString> reason =
            rules::resizeBlockReason(therapistWithDetails(before.therapistId), newStart, newEnd, schedulingMode_)) {
        toastService().logBlocked(context(), u"Termindauer: "_s + *reason);
        co_return;
    }
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Appointment resized = before.copyWith({.start = newStart, .end = newEnd});
    const Outcome<void> outcome = co_await outcomeOf(entities->updateOrThrow(resized));
    if (!alive)
        co_return;
    if (outcome.error) {
        toastService().logError(context(), rules::rescheduleErrorMessage(outcome.error));
        co_return;
    }
    toastService().logInfoWithAction(context(), u"Termindauer angepasst."_s, u"Rückgängig"_s,
                                     whileCalendarAlive(alive, [this, before] { detach(undoResize(before)); }));
}

// Takes back a resize through the backend first; the local row follows only when that succeeded. A
// failed undo leaves the new length in place without a message.
QCoro::Task<void> CalendarViewModel::undoResize(Appointment before)
{
    const auto alive = lifeToken();
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Outcome<bool> outcome = co_await outcomeOf(entities->update(before));
    if (outcome.error || !outcome.value.value_or(false) || !alive)
        co_return;
    co_await writeLocal(before);
}

// --- Blockers ---

QCoro::Task<void> CalendarViewModel::createBlockerForSlot(DateTime start, Therapist therapist, int minutes)
{
    // blockerBusy_ stops a second blocker while one is being saved. It is tested again after the
    // dialog, because another save may have started while the label was being typed.
    if (blockIfNoTimeChangeRight() || !therapist.id || blockerBusy_ || !context())
        co_return;
    const auto alive = lifeToken();
    const DateTime end = start.add(std::chrono::minutes(minutes));
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    // No label means the dialog was dismissed. An empty label is a valid answer: the blocker is
    // then created without a note.
    const std::optional<QString> label = co_await dialogs->askBlockerLabel(context(), therapist, start, end);
    if (!alive || !label || blockerBusy_)
        co_return;
    blockerBusy_ = true;
    Appointment row;
    row.therapistId = *therapist.id;
    row.officeId = officeId_.value_or(therapist.officeId);
    // A blocker has no patient; it occupies the therapist's time as a planned, non-billable row
    // with the blocker flag set.
    row.patientId = 0;
    row.start = start;
    row.end = end;
    row.status = statusValue(AppointmentStatus::planned);
    row.type = u"physiotherapie"_s;
    if (const QString note = label->trimmed(); !note.isEmpty())
        row.note = note;
    row.nonBillable = true;
    row.homeVisit = false;
    row.blocker = true;
    row.deleted = false;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Outcome<std::optional<Appointment>> outcome = co_await outcomeOf(entities->add(std::move(row)));
    std::optional<Appointment> created;
    // Has to come before blockerBusy_ is touched, since after the view model's end that member no
    // longer exists.
    if (!alive)
        co_return;
    blockerBusy_ = false;
    if (!outcome.error)
        created = outcome.value ? *outcome.value : std::nullopt;
    // Success requires a returned row with an id. An exception, an empty result and a row without
    // an id all lead to the same error toast.
    if (created && created->id)
        toastService().logInfo(context(), u"Freier Termin erstellt."_s);
    else
        toastService().logError(
            context(), u"Freier Termin konnte nicht erstellt werden — der Zeitraum ist möglicherweise bereits belegt."_s);
}

void CalendarViewModel::openAppointment(const AppointmentWithDetails& appointment)
{
    // Blockers have no detail page; they open a small dialog that can delete them. Other
    // appointments are handed to their page as a shared copy, independent of the caller's
    // reference.
    if (appointment.appointment.blocker) {
        detach(openBlockerDialog(appointment));
        return;
    }
    if (d_.navigate)
        d_.navigate(AppointmentDetailRoute(
            AppointmentDetailRouteArgs{.appointment = std::make_shared<const AppointmentWithDetails>(appointment)}));
}

QCoro::Task<void> CalendarViewModel::openBlockerDialog(AppointmentWithDetails blocker)
{
    if (!context())
        co_return;
    const auto alive = lifeToken();
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    const bool remove = co_await dialogs->showBlockerDialog(context(), rules::blockerDialogText(blocker));
    if (!alive || !remove)
        co_return;
    const Appointment before = blocker.appointment;
    // Deleting sets the deleted flag on the row instead of removing it, so a refusal can be taken
    // back by writing the old row again.
    const Appointment deleted = before.copyWith({.deleted = true});
    co_await writeLocal(deleted);
    if (!alive)
        co_return;
    d_.globals->markStatusBusy(QList<qint64>{deleted.id.value_or(0)});
    // Reuses the status push, which writes any changed appointment row: it restores the blocker if
    // the backend refuses and clears the busy mark. It runs detached, so the toast below does not
    // wait for the answer.
    detach(pushStatusUpdate(before, deleted, u"Freier Termin konnte nicht gelöscht werden."_s));
    toastService().logInfo(context(), u"Freier Termin gelöscht."_s);
}

// --- Absence from a slot ---

bool CalendarViewModel::canCreateAbsenceFor(qint64 therapistId) const
{
    if (d_.can && d_.can(OfficePermission::manageAbsences))
        return true;
    // Without the right a therapist may only ask for their own absence.
    return therapistAccess_ && activeTherapistId_ == therapistId;
}

void CalendarViewModel::openAbsenceDialogForSlot(const DateTime& start, const DateTime& end, const Therapist& therapist)
{
    if (!context() || !therapist.id)
        return;
    if (!canCreateAbsenceFor(*therapist.id)) {
        toastService().logBlocked(context(), u"Abwesenheiten für Kollegen anlegen — dafür fehlt dieser Rolle das Recht."_s);
        return;
    }
    detach(runAbsenceDialog(DateTimeRange{start, end}, therapist));
}

QCoro::Task<void> CalendarViewModel::runAbsenceDialog(DateTimeRange range, Therapist therapist)
{
    const auto alive = lifeToken();
    // Without the right to manage absences the same dialog becomes a request. saveAbsenceForSlot
    // works this out again on its own, so title and stored status follow the rights at their own
    // moment.
    const bool requestOnly = !(d_.can && d_.can(OfficePermission::manageAbsences));
    const QString title = requestOnly ? u"Abwesenheit beantragen"_s : u"Abwesenheit für "_s + therapist.formattedName();
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    const std::optional<CalendarDialogs::AbsenceInput> input = co_await dialogs->editAbsence(context(), title, range);
    if (!alive || !input)
        co_return;
    // The range comes from the dialog, not from the slot, because the user may have changed it
    // there.
    co_await saveAbsenceForSlot(std::move(therapist), input->range, input->reason);
}

// Stores an absence, or a request for one. Where the user may manage absences, the appointments
// inside the range are dealt with first, and declining that step stops the save. A request skips
// this step, since it is not yet an approved absence.
QCoro::Task<void> CalendarViewModel::saveAbsenceForSlot(Therapist therapist, DateTimeRange range, QString reason)
{
    // The right is checked again because it may have changed while the dialog was open.
    if (!therapist.id || !canCreateAbsenceFor(*therapist.id))
        co_return;
    const auto alive = lifeToken();
    const bool requestOnly = !(d_.can && d_.can(OfficePermission::manageAbsences));
    // A QPointer turns null by itself if the widget is destroyed during the waits, so the conflict
    // flow is not given a dangling parent. It hides the method of the same name, hence
    // this->context() further down.
    const QPointer<QWidget> context = dialogParentPointer();
    if (!requestOnly && d_.conflicts.reassignment) {
        const AppointmentConflictFlow flow = d_.conflicts;
        const std::vector<AppointmentWithDetails> conflicts =
            co_await flow.reassignment->conflictsForAbsence(*therapist.id, range.start, range.end);
        if (!alive)
            co_return;
        const bool goAhead = co_await resolveAppointmentConflictsFlow(context, conflicts, therapist, flow);
        if (!alive || !goAhead)
            co_return;
    }
    TherapistAbsence absence;
    absence.therapistId = *therapist.id;
    // The loaded practice is preferred; until it is known, the therapist's own office id stands
    // in.
    absence.officeId = officeId_.value_or(therapist.officeId);
    absence.startDate = range.start;
    absence.endDate = range.end;
    // A blank reason is stored as "Sonstiges"; any other text is kept as typed, including spaces
    // around it.
    absence.reason = reason.trimmed().isEmpty() ? u"Sonstiges"_s : reason;
    // Set only for a request; otherwise the status keeps the entity's default.
    if (requestOnly)
        absence.status = u"requested"_s;
    absence.createdAt = now();
    const std::shared_ptr<UniversalOneToManyService> children = d_.children;
    const Outcome<std::optional<TherapistAbsence>> added = co_await outcomeOf(children->add(std::move(absence)));
    if (!alive)
        co_return;
    // Three things count as failure: an exception, no result at all, and a result without a stored
    // absence.
    if (added.error || !added.value || !*added.value)
        toastService().logError(this->context(), u"Abwesenheit konnte nicht erstellt werden."_s);
    else
        toastService().logInfo(this->context(), requestOnly ? u"Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."_s
                                                    : u"Abwesenheit erstellt."_s);
}

// --- Booking from a slot ---

void CalendarViewModel::openPatientSelectionForSlot(const DateTime& start, const Therapist& therapist, int minutes)
{
    if (blockIfNoTimeChangeRight() || !context())
        return;
    if (d_.tracking)
        d_.tracking->pendingAppointmentSource = u"calendar_slot"_s;
    // The slot's start, therapist and length travel with the route, so the booking begins with
    // them filled in.
    PageRouteInfo route = PatientSelectionRoute(PatientSelectionRouteArgs{.preSelectedDateTime = start,
                                                 .preSelectedTherapistId = therapist.id,
                                                 .preSelectedDurationMinutes = minutes});
    // Staff without therapist access and therapists booking for themselves go straight on. A
    // therapist booking into a colleague's column is asked first.
    if (!therapistAccess_ || therapist.id == activeTherapistId_) {
        if (d_.navigate)
            d_.navigate(std::move(route));
        return;
    }
    detach(confirmOtherTherapistBooking(std::move(route), therapist));
}

void CalendarViewModel::openTherapistWorkingHours(const Therapist& therapist)
{
    // The route needs the therapist with hours and absences, so the plain therapist is looked up
    // in the loaded list. If the id is missing or not loaded, nothing opens.
    const TherapistWithDetails* details = therapist.id ? therapistWithDetails(*therapist.id) : nullptr;
    if (!details || !d_.navigate)
        return;
    d_.navigate(TherapistDetailRoute(TherapistDetailRouteArgs{
        .therapist = std::make_shared<const TherapistWithDetails>(*details), .initialTab = 1}));
}

void CalendarViewModel::openPlanner()
{
    // The source is noted before leaving the calendar, so that a booking made from the planner can
    // be told apart from one made in a slot, which uses "calendar_slot".
    if (d_.tracking)
        d_.tracking->pendingAppointmentSource = u"calendar_planner"_s;
    navigate(PatientSelectionRoute(PatientSelectionRouteArgs{}));
}

void CalendarViewModel::navigate(PageRouteInfo route)
{
    if (d_.navigate)
        d_.navigate(std::move(route));
}

void CalendarViewModel::openMeetings()
{
    if (d_.navigate)
        d_.navigate(OfficeRoute());
}

void CalendarViewModel::showSlotBlocked(const QString& message)
{
    toastService().logBlocked(context(), message);
}

// Asks before a signed-in therapist books for a colleague. The finished route waits inside this
// coroutine and is opened only on a yes.
QCoro::Task<void> CalendarViewModel::confirmOtherTherapistBooking(PageRouteInfo route, Therapist therapist)
{
    const auto alive = lifeToken();
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    const bool confirmed = co_await dialogs->confirm(
        context(), u"Anderer Therapeut"_s,
        u"Du bist als anderer Therapeut eingeloggt. Möchtest du trotzdem einen Termin für "_s + therapist.formattedName() +
            u" anlegen?"_s,
        u"Ja, erstellen"_s);
    if (alive && confirmed && d_.navigate)
        d_.navigate(std::move(route));
}

// --- Change e-mails ---

void CalendarViewModel::flushPendingChangeMails()
{
    d_.session->flushPendingChangeMails();
}

// Opens the messages where held change e-mails wait for approval. It waits for pending ones first,
// so that an e-mail still being prepared has its chance to be there when the page opens. The
// outcome is ignored: the page opens either way.
QCoro::Task<void> CalendarViewModel::openPendingMails()
{
    const auto alive = lifeToken();
    co_await waitForChangeMails();
    if (!alive)
        co_return;
    // The tab is requested before navigating, so the request already stands when the communication
    // page opens.
    HelpTabRequest::request(u"nachrichten"_s, u"terminaenderungen"_s);
    d_.session->closeActiveQuickView();
    if (d_.navigate)
        d_.navigate(CommunicationRoute());
}

// --- Printing ---

QCoro::Task<void> CalendarViewModel::printDayPlan(DateTime day)
{
    // Guards against a second print while one runs. The flag is cleared after the writer has
    // finished, whether it worked or not.
    if (dayPlanPrinting_)
        co_return;
    dayPlanPrinting_ = true;
    const auto alive = lifeToken();
    QList<qint64> ids = selectedIds();
    // No selection means the whole practice: all therapists of the state are printed rather than
    // an empty plan.
    if (ids.isEmpty()) {
        for (const Therapist& therapist : state().therapists)
            ids << therapist.id.value_or(0);
    }
    std::vector<TherapistWithDetails> columns;
    for (const TherapistWithDetails& entry : therapistsWithDetails_) {
        if (entry.therapist.id && ids.contains(*entry.therapist.id))
            columns.push_back(entry);
    }
    // Fixes the column order by therapist id, whatever order the list was loaded in.
    std::sort(columns.begin(), columns.end(), [](const TherapistWithDetails& a, const TherapistWithDetails& b) {
        return a.therapist.id.value_or(0) < b.therapist.id.value_or(0);
    });
    std::vector<AppointmentWithDetails> appointments;
    for (const AppointmentPayload& payload : d_.globals->appointmentsOnDay(day)) {
        // Entries can be empty, so each is tested before use. Appointments of therapists outside
        // the printed columns are left out.
        if (payload && ids.contains(payload->appointment.therapistId))
            appointments.push_back(*payload);
    }
    Outcome<bool> made;
    // Starts as "not made", so without a PDF writer the code falls through to the ordinary "could
    // not be created" message.
    made.value.emplace(false);
    if (d_.dayPlanPdf)
        made = co_await outcomeOf(d_.dayPlanPdf(day, std::move(columns), std::move(appointments)));
    if (!alive)
        co_return;
    dayPlanPrinting_ = false;
    if (made.error)
        toastService().logError(context(), u"Drucken des Tagesplans fehlgeschlagen."_s);
    else if (!made.value.value_or(false))
        toastService().logError(context(), u"Tagesplan konnte nicht erstellt werden."_s);
}

QCoro::Task<void> CalendarViewModel::printQuickViewAppointments()
{
    // The panel may show its appointment before the prescription has arrived; printing needs both,
    // and not twice at once.
    if (!quickViewAppointment_ || !quickViewPrescription_ || quickViewPrinting_)
        co_return;
    quickViewPrinting_ = true;
    // Tells the panel that printing has begun; the matching call at the end reports that
    // quickViewPrinting_ is false again.
    notifyListeners();
    const auto alive = lifeToken();
    // Copies are taken because the panel can be closed or stepped to another appointment while the
    // document is being made; the print must stay with the one it started from.
    const AppointmentWithDetails shown = *quickViewAppointment_;
    const PrescriptionWithDetails prescription = *quickViewPrescription_;
    const QList<Therapist> therapists = quickViewTherapists();
    std::vector<AppointmentWithDetails> active;
    std::vector<AppointmentWithDetails> cancelled;
    for (const Appointment& appointment : prescription.appointments) {
        // Deleted appointments are left out altogether, while cancelled ones go into a list of
        // their own. Each row is filled up with details from the shown appointment and the
        // therapist list, because the prescription holds bare appointments.
        if (appointment.deleted)
            continue;
        (appointment.wasCanceled() ? cancelled : active).push_back(quickViewWithDetails(appointment, shown, therapists));
    }
    Outcome<bool> made;
    made.value.emplace(false);
    if (d_.prescriptionAppointmentsPdf)
        made = co_await outcomeOf(d_.prescriptionAppointmentsPdf(
            std::move(active), std::move(cancelled),
            static_cast<int>(prescription.prescription.numberOfAppointments.value_or(0)), shown.patient, prescription));
    if (!alive)
        co_return;
    quickViewPrinting_ = false;
    if (made.error)
        toastService().logError(context(), u"Drucken der Termine fehlgeschlagen."_s);
    else if (made.value.value_or(false))
        toastService().logInfo(context(), u"Terminübersicht abgelegt unter den Dokumenten des Patienten."_s);
    else
        toastService().logError(context(), u"Terminübersicht konnte nicht erstellt werden."_s);
    notifyListeners();
}
