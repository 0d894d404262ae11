/*
 * Runs each calendar dialog as a coroutine that opens it, waits for it to finish and turns its
 * outcome into the type CalendarDialogs promises. Where a dialog can end without an answer, that
 * reaches the caller as an empty optional, or as false for the yes/no questions. Nothing is stored
 * or deleted here; acting on the answer is left to the caller. The injected clock goes to the
 * status, quick view and absence dialogs.
 */
#include "app/ui/office/screens/calendar/kit_calendar_dialogs.h"

#include <memory>

#include "app/ui/office/screens/calendar/appointment_quick_view_dialog.h"
#include "app/ui/office/screens/calendar/calendar_blocker_label_dialog.h"
#include "app/ui/office/screens/calendar/calendar_day_note_dialog.h"
#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CalendarDialogs::StatusChoice>> KitCalendarDialogs::chooseAppointmentStatus(
    QWidget* context, Appointment appointment, std::optional<AppointmentStatus> initialStatus)
{
    // The dialog's task carries no value; the choice arrives through the callback. Both sides
    // share this optional, so the callback can still write to it whatever the lifetime of the
    // coroutine frame. It stays empty if the callback never runs, and a second call would
    // overwrite the first.
    auto choice = std::make_shared<std::optional<StatusChoice>>();
    AppointmentStatusSelected selected = [choice](AppointmentStatus status, std::optional<QString> reason) {
        *choice = StatusChoice{status, std::move(reason)};
    };
    QCoro::Task<void> shown = showAppointmentStatusDialog(context, std::move(appointment), initialStatus, std::move(selected), clock_);
    co_await shown;
    // Read only after the dialog's task has finished, since the callback may fill it at any point
    // until then.
    co_return *choice;
}

QCoro::Task<void> KitCalendarDialogs::showAppointmentQuickView(QWidget* context, AppointmentWithDetails appointment,
                                                               Stream<PrescriptionWithDetails> live,
                                                               PrescriptionWithDetails atOpening, QList<Therapist> therapists,
                                                               std::function<void(const AppointmentWithDetails&)> open,
                                                               std::function<void(const AppointmentWithDetails&)> status)
{
    // Bundles the values as they stand at opening, while the stream of the same prescription type
    // is passed on separately. The parameters are not used again, so they are moved rather than
    // copied.
    AppointmentQuickViewList::Values values{std::move(appointment), std::move(atOpening), std::move(therapists)};
    QCoro::Task<void> shown =
        showAppointmentQuickViewDialog(context, std::move(values), std::move(live), std::move(open), std::move(status), clock_);
    co_await shown;
}

QCoro::Task<std::optional<QString>> KitCalendarDialogs::askBlockerLabel(QWidget* context, Therapist therapist,
                                                                        DateTime start, DateTime end)
{
    QCoro::Task<std::optional<QString>> shown = showBlockerLabelDialog(context, std::move(therapist), start, end);
    // The optional is passed through untouched, so no answer and an empty label remain
    // distinguishable to the caller.
    co_return co_await shown;
}

QCoro::Task<bool> KitCalendarDialogs::showBlockerDialog(QWidget* context, QString text)
{
    // The primary button offers deletion, hence the destructive flag. This method only reports the
    // answer, so the caller has to do the deleting.
    DialogAlert::Options options{.title = u"Freier Termin"_s,
                                 .message = text,
                                 .primaryLabel = u"Löschen"_s,
                                 .cancelLabel = u"Schließen"_s,
                                 .destructive = true};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    // A dialog that ends without an answer counts as false, so the caller never deletes without an
    // explicit yes.
    co_return answer.value_or(false);
}

QCoro::Task<bool> KitCalendarDialogs::confirm(QWidget* context, QString title, QString text, QString confirmLabel)
{
    // The caller names the confirming action, while the cancel label is fixed. The destructive
    // flag keeps its default, unlike in showBlockerDialog.
    DialogAlert::Options options{.title = title, .message = text, .primaryLabel = confirmLabel, .cancelLabel = u"Abbrechen"_s};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<CalendarDialogs::AbsenceInput>> KitCalendarDialogs::editAbsence(QWidget* context, QString title,
                                                                                         DateTimeRange initial)
{
    QCoro::Task<std::optional<AbsenceFormResult>> asking =
        showAbsenceFormDialog(context, std::move(title), initial, std::nullopt, {.clock = &clock_});
    const std::optional<AbsenceFormResult> result = co_await asking;
    // No result means no input at all, which is different from an AbsenceInput with an empty
    // reason.
    if (!result)
        co_return std::nullopt;
    // Narrows the form's result to the two fields of the calendar's own type, so callers do not
    // depend on AbsenceFormResult.
    co_return AbsenceInput{result->range, result->reason};
}

QCoro::Task<std::optional<QString>> KitCalendarDialogs::editDayNote(QWidget* context, DateTime day, QString text,
                                                                    std::optional<QString> holiday)
{
    // The day's text and holiday are handed over for display and editing; the returned optional
    // goes back unchanged, so an emptied note is not confused with no answer.
    QCoro::Task<std::optional<QString>> shown = showDayNoteDialog(context, day, std::move(text), std::move(holiday));
    co_return co_await shown;
}

QCoro::Task<std::optional<SlotCreateAction>> KitCalendarDialogs::chooseSlotAction(QWidget* context, Therapist therapist,
                                                                                DateTime start, DateTime end)
{
    // The range is only passed to the dialog and is not part of the result, so the caller must
    // keep start and end for the action it then carries out.
    co_return co_await showSlotActionDialog(context, std::move(therapist), start, end);
}

QCoro::Task<std::optional<MeetingSlotChoice>> KitCalendarDialogs::chooseDuringMeeting(QWidget* context, Therapist therapist,
                                                                                    QString meetingTitle)
{
    co_return co_await showMeetingSlotDialog(context, std::move(therapist), std::move(meetingTitle));
}
