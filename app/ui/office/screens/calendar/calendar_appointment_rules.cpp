/*
 * Decides what the calendar may do with an appointment and words the German messages for it:
 * status cycling, moving, resizing, bulk completion and change mails. The functions keep no state
 * and get the current time as an argument where they need it. Those that return an optional text
 * use an empty result for "not blocked", and a filled one is the message or reason to show.
 */
#include "app/ui/office/screens/calendar/calendar_appointment_rules.h"

#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace calendar_appointment_rules {

// Planned, completed and no-show form the cycle. Any other status, the cancelled ones included,
// goes back to planned.
AppointmentStatus nextCycleStatus(AppointmentStatus status)
{
    switch (status) {
    case AppointmentStatus::planned:
        return AppointmentStatus::completed;
    case AppointmentStatus::completed:
        return AppointmentStatus::didNotShowUp;
    default:
        return AppointmentStatus::planned;
    }
}

bool isCancelled(AppointmentStatus status)
{
    return status == AppointmentStatus::canceledByOffice || status == AppointmentStatus::canceledByPatient ||
           status == AppointmentStatus::canceledLate;
}

// True when exactly one side is cancelled: planned to canceledLate crosses, canceledByOffice to
// canceledLate does not.
bool crossesCancelledGroup(AppointmentStatus from, AppointmentStatus to)
{
    return isCancelled(from) != isCancelled(to);
}

// Cancelled appointments free their place, while no-shows still use one. With 6 prescribed and 7
// entered, 2 of them cancelled, 5 are active and the prescription is not full. A count of zero or
// less is treated as no limit.
bool prescriptionIsFull(int numberOfAppointments, const std::vector<Appointment>& prescriptionAppointments)
{
    if (numberOfAppointments <= 0)
        return false;
    int active = 0;
    for (const Appointment& appointment : prescriptionAppointments) {
        if (!isCancelled(appointmentStatusFromValue(appointment.status)))
            ++active;
    }
    return active >= numberOfAppointments;
}

// Planned appointments and those cancelled by office or patient give no message; a late
// cancellation counts as concluded here.
std::optional<QString> concludedBlockMessage(AppointmentStatus status)
{
    if (status != AppointmentStatus::completed && status != AppointmentStatus::didNotShowUp &&
        status != AppointmentStatus::canceledLate)
        return std::nullopt;
    return u"Termine mit Status \"%1\" können nicht verschoben werden."_s.arg(label(status));
}

// An address of blanks counts as none, and an appointment that has already ended needs no mail.
bool changeMailDue(const Patient& patient, const DateTime& end, const DateTime& now)
{
    return patient.email && !patient.email->trimmed().isEmpty() && end.isAfter(now);
}

// Picks the planned appointments of the given therapists that start on the day and have already
// ended. Deleted entries, blockers and appointments of billed prescriptions are left out; one
// without a prescription passes the billing test.
std::vector<Appointment> bulkCompletionTargets(const std::vector<Appointment>& appointments, const QSet<qint64>& therapistIds,
                                               const QSet<qint64>& billedPrescriptionIds, const QDate& day,
                                               const DateTime& now)
{
    const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
    // One second before midnight, so that a start at exactly 00:00 passes the isAfter test below.
    // The next midnight is the upper limit and belongs to the following day.
    const DateTime from = midnight.subtract(std::chrono::seconds(1));
    const DateTime until = midnight.addCalendarDays(1);
    std::vector<Appointment> targets;
    for (const Appointment& appointment : appointments) {
        if (appointment.deleted || appointment.blocker || !therapistIds.contains(appointment.therapistId))
            continue;
        if (appointment.status != u"planned"_s)
            continue;
        if (appointment.prescriptionId && billedPrescriptionIds.contains(*appointment.prescriptionId))
            continue;
        // The end is what counts against now, so an appointment still running is not completed.
        if (appointment.start.isAfter(from) && appointment.start.isBefore(until) && appointment.end.isBefore(now))
            targets.push_back(appointment);
    }
    return targets;
}

QString completedCountText(int count)
{
    return u"%1 %2 als stattgefunden markiert."_s.arg(count).arg(count == 1 ? u"Termin"_s : u"Termine"_s);
}

QString failedCountText(int count)
{
    // The verb is part of the chosen piece because it changes with the number too: "1 Termin
    // konnte", "2 Termine konnten".
    return u"%1 %2 nicht aktualisiert werden."_s.arg(count).arg(count == 1 ? u"Termin konnte"_s : u"Termine konnten"_s);
}

// Checks absence, then meetings, then working hours, and returns the first reason found. Without a
// therapist nothing can be checked, so nothing is blocked.
std::optional<QString> resizeBlockReason(const TherapistWithDetails* therapist, const DateTime& start, const DateTime& end,
                                         SchedulingMode mode)
{
    if (!therapist)
        return std::nullopt;
    if (isTherapistAbsentDuring(*therapist, start, end))
        return u"Urlaub"_s;
    const DateTime localStart = start.toLocal();
    const DateTime localEnd = end.toLocal();
    // Minutes since local midnight, the unit the time ranges are compared in: 09:30 becomes 570.
    const int from = localStart.hour() * 60 + localStart.minute();
    const int to = localEnd.hour() * 60 + localEnd.minute();
    for (const TimeRange& meeting : meetingWindowsOnDate(*therapist, localStart)) {
        // Touching is not overlapping: 09:30 to 10:00 (570 to 600) beside a meeting from 10:00
        // fails the second test, as 600 < 600 is false.
        if (from < meeting.end.minutesSinceMidnight() && meeting.start.minutesSinceMidnight() < to)
            return u"Meeting"_s;
    }
    const QList<TimeRange> periods = availabilityPeriodsForDate(*therapist, localStart, mode);
    // A day without any periods does not block.
    if (periods.isEmpty())
        return std::nullopt;
    // One period must hold the whole appointment. With 08:00 to 12:00 and 13:00 to 17:00, a slot
    // from 11:30 to 13:30 (690 to 810) fits neither and gives the reason below.
    for (const TimeRange& period : periods) {
        if (period.start.minutesSinceMidnight() <= from && to <= period.end.minutesSinceMidnight())
            return std::nullopt;
    }
    return u"Keine Arbeitszeit"_s;
}

// An overlap has its own text and takes precedence. Otherwise the exception is rethrown to learn
// its type, so the pointer must not be null; a type other than BackendError ends in the general
// message.
QString rescheduleErrorMessage(std::exception_ptr error)
{
    if (const std::optional<QString> overlap = appointmentOverlapMessage(error))
        return *overlap;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError& backendError) {
        return u"Fehler beim Verschieben des Termins: "_s + backendError.message();
    } catch (...) {
    }
    return u"Fehler beim Verschieben des Termins."_s;
}

QString blockerDialogText(const AppointmentWithDetails& blocker)
{
    const DateTime start = blocker.appointment.start.toLocal();
    const DateTime end = blocker.appointment.end.toLocal();
    const QString time = u"%1 · %2, %3 – %4 Uhr"_s.arg(blocker.therapist.formattedName(),
                                                         start.toQDate().toString(u"dd.MM.yyyy"_s),
                                                         start.toQDateTime().toString(u"HH:mm"_s),
                                                         end.toQDateTime().toString(u"HH:mm"_s));
    QString text = time + u"\n\n"_s;
    // A missing note and an empty one are treated alike, and neither adds a quoted paragraph.
    const QString note = blocker.appointment.note.value_or(QString());
    if (!note.isEmpty())
        text += u"„"_s + note + u"\"\n\n"_s;
    return text + u"Der Zeitraum ist blockiert, ohne dass ein Patient eingetragen ist."_s;
}

} // namespace calendar_appointment_rules
