/*
 * Finds the appointments a therapist can no longer keep, proposes other therapists for them and
 * writes the outcome. The three conflict queries start from the therapist's future appointments
 * and drop those that the new absence, weekly plan or roster still allows. planTransfer sorts
 * conflicts into a transferable and a remaining group without writing anything; applyTransfer then
 * stores the proposed targets and moves or cancels the rest. isTargetFree is the time check shared
 * by planning and unfitForTarget. A plan reflects the lists at planning time, and applyTransfer
 * does not check it again.
 */
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"

#include <algorithm>
#include <set>

#include "app/data/entities/appointment.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/universal/universal_entity_service.h"

using namespace Qt::StringLiterals;

namespace {

// One range must hold the whole appointment, as adjoining ranges are not joined: 09:00–12:00 (540
// to 720) covers 11:00–12:00, but 11:30–12:30 is not covered by that range and a second one from
// 12:00. An empty list covers nothing, which the conflict queries rely on for days without working
// time.
bool coveredBy(const Appointment& appointment, const QList<TimeRange>& ranges)
{
    const int start = minuteOfDay(appointment.start);
    const int end = minuteOfDay(appointment.end);
    return std::any_of(ranges.begin(), ranges.end(), [&](const TimeRange& range) {
        return range.start.minutesSinceMidnight() <= start && range.end.minutesSinceMidnight() >= end;
    });
}

bool overlaps(const DateTime& startA, const DateTime& endA, const DateTime& startB, const DateTime& endB)
{
    return DateTimeRange{startA, endA}.overlaps(DateTimeRange{startB, endB});
}

// A booked time of a therapist: taken from the appointment list, or proposed earlier in the same plan.
struct Booking {
    qint64 therapistId;
    DateTime start;
    DateTime end;
};

// Blockers stay in, unlike in futureAppointmentsOf: they are not moved to anyone, but they still
// take up their therapist's time.
std::vector<Booking> bookingsOf(const std::vector<AppointmentWithDetails>& appointments)
{
    std::vector<Booking> bookings;
    for (const AppointmentWithDetails& details : appointments) {
        const Appointment& appointment = details.appointment;
        if (!appointment.deleted && !appointment.wasCanceled())
            bookings.push_back(Booking{appointment.therapistId, appointment.start, appointment.end});
    }
    return bookings;
}

// The target can take [start, end): within its bookable periods, not absent, no meeting and no booking.
bool isTargetFree(const TherapistWithDetails& target, const DateTime& start, const DateTime& end,
                  const std::vector<Booking>& bookings, SchedulingMode mode)
{
    Appointment slot;
    slot.start = start;
    slot.end = end;
    if (!coveredBy(slot, availabilityPeriodsForDate(target, start, mode)))
        return false;
    if (isTherapistAbsentDuring(target, start, end))
        return false;
    const int startMinute = minuteOfDay(start);
    const int endMinute = minuteOfDay(end);
    for (const TimeRange& meeting : meetingWindowsOnDate(target, start)) {
        // Strict comparisons let a slot touch a meeting: 11:30–12:00 is 690 to 720 and does not
        // clash with a meeting from 720 to 780.
        if (meeting.start.minutesSinceMidnight() < endMinute && startMinute < meeting.end.minutesSinceMidnight())
            return false;
    }
    const qint64 targetId = target.therapist.id.value_or(-1);
    return std::none_of(bookings.begin(), bookings.end(), [&](const Booking& booking) {
        return booking.therapistId == targetId && overlaps(booking.start, booking.end, start, end);
    });
}

// The result points into the given vector and is valid only while that vector lives unchanged. A
// therapist without an id never matches.
const TherapistWithDetails* findTherapist(const std::vector<TherapistWithDetails>& therapists, qint64 id)
{
    const auto found = std::find_if(therapists.begin(), therapists.end(),
                                    [id](const TherapistWithDetails& therapist) { return therapist.therapist.id == id; });
    return found == therapists.end() ? nullptr : &*found;
}

// Treatments are compared by id. One without an id puts no demand on the candidate, and an
// appointment with no treatments fits every candidate.
bool offersTreatments(const TherapistWithDetails& candidate, const AppointmentWithDetails& appointment)
{
    std::set<qint64> offered;
    for (const Treatment& treatment : candidate.treatments) {
        if (treatment.id)
            offered.insert(*treatment.id);
    }
    return std::all_of(appointment.treatments.begin(), appointment.treatments.end(),
                       [&](const Treatment& treatment) { return !treatment.id || offered.contains(*treatment.id); });
}

// A missing or blank preference accepts every candidate; otherwise the trimmed texts must be
// equal, so a candidate without a gender is rejected.
bool hasPreferredGender(const TherapistWithDetails& candidate, const AppointmentWithDetails& appointment)
{
    const QString preferred = appointment.patient.preferredTherapistGender.value_or(QString()).trimmed();
    return preferred.isEmpty() || candidate.therapist.gender.value_or(QString()).trimmed() == preferred;
}

// One common role is enough. A source without roles sets no limit, which also applies when
// planTransfer cannot find the source therapist.
bool sharesRole(const Therapist& candidate, const QList<TherapistRole>& sourceRoles)
{
    if (sourceRoles.isEmpty())
        return true;
    const QList<TherapistRole> roles = candidate.roleList();
    return std::any_of(roles.begin(), roles.end(), [&](TherapistRole role) { return sourceRoles.contains(role); });
}

bool isOtherActive(const Therapist& therapist, qint64 sourceId)
{
    return !therapist.deleted && therapist.active && therapist.id != sourceId;
}

} // namespace

TherapistReassignmentService::TherapistReassignmentService(std::shared_ptr<SchedulingDataSource> source,
                                                           std::shared_ptr<UniversalEntityService> entities,
                                                           const Clock& clock)
    : source_(std::move(source)), entities_(std::move(entities)), clock_(clock)
{
}

QCoro::Task<std::vector<AppointmentWithDetails>> TherapistReassignmentService::futureAppointmentsOf(qint64 therapistId)
{
    // The source is copied and the time read before the suspension, so neither needs this object
    // once the list arrives.
    const std::shared_ptr<SchedulingDataSource> source = source_;
    const DateTime now = DateTime::now(clock_);
    QCoro::Task<std::vector<AppointmentWithDetails>> reading = source->appointmentsWithDetails();
    const std::vector<AppointmentWithDetails> all = co_await reading;
    std::vector<AppointmentWithDetails> future;
    for (const AppointmentWithDetails& details : all) {
        const Appointment& appointment = details.appointment;
        // An appointment that has begun but not yet ended still counts.
        if (appointment.therapistId == therapistId && !appointment.deleted && !appointment.wasCanceled()
            && !appointment.blocker && appointment.end.isAfter(now))
            future.push_back(details);
    }
    co_return future;
}

QCoro::Task<std::vector<AppointmentWithDetails>> TherapistReassignmentService::conflictsForAbsence(qint64 therapistId,
                                                                                                   DateTime start, DateTime end)
{
    // This temporary absence goes through the same end rule as stored ones: an end of 12 March
    // 00:00 becomes 23:59:59 that day, so appointments during 12 March are conflicts too.
    TherapistAbsence absence;
    absence.startDate = start;
    absence.endDate = end;
    const DateTime effectiveEnd = effectiveAbsenceEnd(absence);
    QCoro::Task<std::vector<AppointmentWithDetails>> reading = futureAppointmentsOf(therapistId);
    std::vector<AppointmentWithDetails> conflicts = co_await reading;
    std::erase_if(conflicts, [&](const AppointmentWithDetails& details) {
        return !overlaps(details.appointment.start, details.appointment.end, start, effectiveEnd);
    });
    co_return conflicts;
}

// The plan is read by rotation week, then by weekday with 0 for Monday. With no anchor and a
// length of 2, Wednesday 17 January 2024 lies two weeks after the epoch Monday, so week 0 and
// weekday 2 are looked up. A missing week or day leaves the ranges empty, and the appointment
// stays a conflict.
QCoro::Task<std::vector<AppointmentWithDetails>> TherapistReassignmentService::conflictsForWorkingHours(
    qint64 therapistId, WeeklyPlan plan, std::optional<DateTime> rotationAnchor, int rotationLength)
{
    QCoro::Task<std::vector<AppointmentWithDetails>> reading = futureAppointmentsOf(therapistId);
    std::vector<AppointmentWithDetails> conflicts = co_await reading;
    std::erase_if(conflicts, [&](const AppointmentWithDetails& details) {
        const DateTime start = details.appointment.start.toLocal();
        QList<TimeRange> ranges;
        if (const auto week = plan.find(rotationWeekIndex(start, rotationAnchor, rotationLength)); week != plan.end()) {
            if (const auto day = week->second.find(start.weekday() - 1); day != week->second.end())
                ranges = day->second;
        }
        return coveredBy(details.appointment, ranges);
    });
    co_return conflicts;
}

QCoro::Task<std::vector<AppointmentWithDetails>> TherapistReassignmentService::conflictsForShifts(qint64 therapistId,
                                                                                                  Roster roster)
{
    QCoro::Task<std::vector<AppointmentWithDetails>> reading = futureAppointmentsOf(therapistId);
    std::vector<AppointmentWithDetails> conflicts = co_await reading;
    std::erase_if(conflicts, [&](const AppointmentWithDetails& details) {
        const DateTime start = details.appointment.start.toLocal();
        // Roster keys have to be local midnights built like this one; otherwise the day is not
        // found and its appointments count as conflicts.
        const auto day = roster.find(DateTime::local(start.year(), start.month(), start.day()));
        return coveredBy(details.appointment, day == roster.end() ? QList<TimeRange>() : day->second);
    });
    co_return conflicts;
}

// Conflicts are handled in the given order, and each takes the first suitable candidate in
// therapist list order, so earlier appointments get first pick. Those booked with the source
// therapist also appear among the loaded bookings, but they cannot block their own transfer
// because the source is never a candidate.
QCoro::Task<AppointmentTransferPlan> TherapistReassignmentService::planTransfer(qint64 sourceTherapistId,
                                                                                std::vector<AppointmentWithDetails> conflicting)
{
    const std::shared_ptr<SchedulingDataSource> source = source_;
    QCoro::Task<std::vector<TherapistWithDetails>> readingTherapists = source->therapistsWithDetails();
    const std::vector<TherapistWithDetails> therapists = co_await readingTherapists;
    QCoro::Task<std::vector<AppointmentWithDetails>> readingAppointments = source->appointmentsWithDetails();
    const std::vector<AppointmentWithDetails> appointments = co_await readingAppointments;
    QCoro::Task<std::optional<Office>> readingOffice = source->office();
    const SchedulingMode mode = officeSchedulingMode(co_await readingOffice);

    const TherapistWithDetails* sourceTherapist = findTherapist(therapists, sourceTherapistId);
    const QList<TherapistRole> sourceRoles = sourceTherapist ? sourceTherapist->therapist.roleList() : QList<TherapistRole>();
    std::vector<const TherapistWithDetails*> candidates;
    for (const TherapistWithDetails& therapist : therapists) {
        if (isOtherActive(therapist.therapist, sourceTherapistId) && sharesRole(therapist.therapist, sourceRoles))
            candidates.push_back(&therapist);
    }
    const auto otherActive = std::count_if(therapists.begin(), therapists.end(), [&](const TherapistWithDetails& therapist) {
        return isOtherActive(therapist.therapist, sourceTherapistId);
    });

    AppointmentTransferPlan plan;
    if (otherActive != 1) {
        plan.remaining = std::move(conflicting);
        co_return plan;
    }
    // This list grows while planning: once a target has been given 10:00–10:45, a later conflict
    // from 10:15 to 11:00 finds that target busy.
    std::vector<Booking> bookings = bookingsOf(appointments);
    for (AppointmentWithDetails& details : conflicting) {
        const Appointment& appointment = details.appointment;
        const TherapistWithDetails* target = nullptr;
        for (const TherapistWithDetails* candidate : candidates) {
            if (offersTreatments(*candidate, details) && hasPreferredGender(*candidate, details)
                && isTargetFree(*candidate, appointment.start, appointment.end, bookings, mode)) {
                target = candidate;
                break;
            }
        }
        // Targets are keyed by appointment id, so an appointment without one goes to the remaining
        // group even if a target was found.
        if (target && appointment.id) {
            // The proposal books the target for the rest of this plan.
            bookings.push_back(Booking{target->therapist.id.value_or(-1), appointment.start, appointment.end});
            plan.targets.emplace(*appointment.id, target->therapist);
            // The move comes last because appointment refers into details and must be read before
            // its contents are moved away.
            plan.transferable.push_back(std::move(details));
        } else {
            plan.remaining.push_back(std::move(details));
        }
    }
    co_return plan;
}

// Judges time alone, by periods, absences, meetings and bookings; treatments, preferred gender and
// roles are not compared.
QCoro::Task<std::vector<AppointmentWithDetails>> TherapistReassignmentService::unfitForTarget(
    std::vector<AppointmentWithDetails> given, qint64 targetTherapistId)
{
    std::vector<AppointmentWithDetails> unfit;
    if (given.empty())
        co_return unfit;
    const std::shared_ptr<SchedulingDataSource> source = source_;
    QCoro::Task<std::vector<TherapistWithDetails>> readingTherapists = source->therapistsWithDetails();
    const std::vector<TherapistWithDetails> therapists = co_await readingTherapists;
    const TherapistWithDetails* target = findTherapist(therapists, targetTherapistId);
    if (!target)
        co_return unfit;
    QCoro::Task<std::vector<AppointmentWithDetails>> readingAppointments = source->appointmentsWithDetails();
    std::vector<AppointmentWithDetails> others = co_await readingAppointments;
    QCoro::Task<std::optional<Office>> readingOffice = source->office();
    const SchedulingMode mode = officeSchedulingMode(co_await readingOffice);

    std::set<qint64> givenIds;
    for (const AppointmentWithDetails& details : given) {
        if (details.appointment.id)
            givenIds.insert(*details.appointment.id);
    }
    // The given appointments must not count as bookings, since one that already belongs to the
    // target would clash with itself.
    std::erase_if(others, [&](const AppointmentWithDetails& details) {
        return details.appointment.id && givenIds.contains(*details.appointment.id);
    });
    const std::vector<Booking> bookings = bookingsOf(others);
    for (AppointmentWithDetails& details : given) {
        if (!isTargetFree(*target, details.appointment.start, details.appointment.end, bookings, mode))
            unfit.push_back(std::move(details));
    }
    co_return unfit;
}

// Writes the proposed targets first, then deals with the remaining group: a fallback therapist
// receives all of it, and without one it is cancelled. The result is true only if each attempted
// write succeeded. A failed write does not stop those after it, and nothing here undoes the
// earlier ones.
QCoro::Task<bool> TherapistReassignmentService::applyTransfer(AppointmentTransferPlan plan,
                                                              std::optional<qint64> fallbackTherapistId)
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    bool allWritten = true;
    for (const auto& [appointmentId, target] : plan.targets) {
        QCoro::Task<bool> updating
            = entities->updateFields<Appointment>(appointmentId, Row{{"therapist_id", target.id.value_or(0)}});
        // The await stands left of && so that an earlier failure cannot short-circuit it.
        allWritten = co_await updating && allWritten;
    }
    if (fallbackTherapistId) {
        QCoro::Task<bool> moving = transferAllTo(std::move(plan.remaining), *fallbackTherapistId);
        allWritten = co_await moving && allWritten;
    } else {
        QCoro::Task<bool> cancelling = cancelAll(std::move(plan.remaining));
        allWritten = co_await cancelling && allWritten;
    }
    co_return allWritten;
}

// Moves the appointments without checking that the target is free or suitable. Those without an id
// have no row to address and are skipped without making the result false.
QCoro::Task<bool> TherapistReassignmentService::transferAllTo(std::vector<AppointmentWithDetails> appointments,
                                                              qint64 targetTherapistId)
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    bool allWritten = true;
    for (const AppointmentWithDetails& details : appointments) {
        if (!details.appointment.id)
            continue;
        QCoro::Task<bool> updating
            = entities->updateFields<Appointment>(*details.appointment.id, Row{{"therapist_id", targetTherapistId}});
        allWritten = co_await updating && allWritten;
    }
    co_return allWritten;
}

// Cancelling writes the status field alone, so therapist and times are not part of the update.
// Each write is awaited before the next begins, and an empty list gives true.
QCoro::Task<bool> TherapistReassignmentService::cancelAll(std::vector<AppointmentWithDetails> appointments)
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    bool allWritten = true;
    for (const AppointmentWithDetails& details : appointments) {
        if (!details.appointment.id)
            continue;
        QCoro::Task<bool> updating
            = entities->updateFields<Appointment>(*details.appointment.id, Row{{"status", "canceledByOffice"}});
        allWritten = co_await updating && allWritten;
    }
    co_return allWritten;
}
