/*
 * Answers questions about the appointments in the shared event store. The day queries fetch their
 * appointments through appointmentsOnDay() and then apply their own conditions. The count and the
 * yes/no check share isPastPlanned(), so both judge a single appointment alike. Nothing is cached:
 * an answer reflects the store at the moment of the call.
 */
#include "app/data/services/calendar/calendar_globals.h"

namespace {

bool isPastPlanned(const Appointment& appointment, const DateTime& now)
{
    // The comparison is strict: an appointment ending exactly now does not count yet.
    return !appointment.deleted && !appointment.blocker && appointment.end.isBefore(now)
        && appointment.appointmentStatus() == AppointmentStatus::planned;
}

} // namespace

CalendarGlobals::CalendarGlobals(const Clock& clock) : clock_(clock) {}

CalendarGlobals::~CalendarGlobals()
{
    mainEventStore.dispose();
}

DateTime CalendarGlobals::calendarPastFloor() const
{
    // Local time comes before the cut to the day: 23:30 UTC on 4 March is already 5 March in
    // Berlin, which gives 5 December.
    return DateTime::now(clock_).toLocal().dateOnly().addMonths(-3);
}

std::vector<AppointmentPayload> CalendarGlobals::appointmentsOnDay(const DateTime& day) const
{
    std::vector<AppointmentPayload> appointments;
    // Passing false bypasses the store's filter, so an appointment hidden in a view still counts
    // and still limits a resize. Events without a payload are dropped, which lets the callers
    // dereference unchecked.
    for (const AppointmentEvent& event : mainEventStore.eventsOnDay(day, false)) {
        if (event.payload)
            appointments.push_back(event.payload);
    }
    return appointments;
}

int CalendarGlobals::plannedPastAppointmentsCountForDay(const DateTime& day, const QSet<qint64>& therapistIds) const
{
    if (therapistIds.isEmpty())
        return 0;
    const DateTime now = DateTime::now(clock_);
    int count = 0;
    for (const AppointmentPayload& details : appointmentsOnDay(day)) {
        if (details->therapist.id && therapistIds.contains(*details->therapist.id)
            && isPastPlanned(details->appointment, now))
            ++count;
    }
    return count;
}

bool CalendarGlobals::hasPlannedAppointmentsForDay(const DateTime& day) const
{
    const DateTime now = DateTime::now(clock_);
    for (const AppointmentPayload& details : appointmentsOnDay(day)) {
        if (isPastPlanned(details->appointment, now))
            return true;
    }
    return false;
}

ResizeNeighbors CalendarGlobals::resizeNeighborsFor(const AppointmentWithDetails& details) const
{
    const Appointment& appointment = details.appointment;
    ResizeNeighbors neighbors;
    for (const AppointmentPayload& other : appointmentsOnDay(appointment.start)) {
        const Appointment& candidate = other->appointment;
        if (candidate.deleted || candidate.therapistId != appointment.therapistId || candidate.id == appointment.id)
            continue;
        // For 10:00 to 10:30, others at 9:30 to 10:00 and 11:00 to 11:30 give the limits 10:00 and
        // 11:00; one at 10:15 to 10:45 passes neither test.
        if (!candidate.end.isAfter(appointment.start)) {
            // The list is ordered by start, not by end, so the last match need not end latest and
            // the maximum has to be tracked.
            if (!neighbors.previousEnd || candidate.end.isAfter(*neighbors.previousEnd))
                neighbors.previousEnd = candidate.end;
        } else if (!candidate.start.isBefore(appointment.end)) {
            if (!neighbors.nextStart || candidate.start.isBefore(*neighbors.nextStart))
                neighbors.nextStart = candidate.start;
        }
    }
    return neighbors;
}
