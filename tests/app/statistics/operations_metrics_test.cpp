/*
 * Pins the operational figures of a practice against small hand-made data sets: therapist and
 * weekly utilization, peak hours, appointment outcomes, prescription use and the waitlist. Most
 * tests fill an OperationsWorld, turn it into an OperationsInputs through inputs() and pass that
 * with a fixed "now" to one metric function, so the expected minutes and counts can be worked out
 * by hand. The inputs point into the world, whose appointment lists are rebuilt on each call, so
 * data changed in the middle of a test needs another call to inputs(). The absence and waitlist
 * tests need no world and hand over their rows directly.
 */
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/statistics/operations_metrics.h"
#include "tests/app/statistics/statistics_rows.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics;
using namespace statistics_test;

namespace {


// Weekday 0 is Monday: the utilization test expects these hours on 17 February and 10 March 2025,
// both Mondays. The week index names the week of a rotation and stays 0 for therapists without
// one.
TherapistWorkingHour hours(qint64 therapistId, int weekday, TimeOfDay start, TimeOfDay end, int weekIndex = 0)
{
    TherapistWorkingHour hour;
    hour.therapistId = therapistId;
    hour.weekday = weekday;
    hour.startTime = start;
    hour.endTime = end;
    hour.weekIndex = weekIndex;
    return hour;
}

// The status stays pending, and the utilization test still expects such rows to take time away: an
// absence lowers the available minutes while it is pending.
TherapistAbsence absence(qint64 therapistId, const DateTime& start, const DateTime& end)
{
    TherapistAbsence row;
    row.therapistId = therapistId;
    row.startDate = start;
    row.endDate = end;
    row.status = u"pending"_s;
    return row;
}

Therapist therapist(qint64 id)
{
    Therapist row;
    row.id = id;
    row.firstName = u"T%1"_s.arg(id);
    return row;
}

// The lists the view model holds, with the inputs over them.
struct OperationsWorld {
    AppointmentBook book;
    AppointmentRefs active;
    AppointmentRefs all;
    std::vector<TherapistWorkingHour> workingHours;
    std::vector<TherapistShift> shifts;
    std::vector<TherapistAbsence> absences;
    // Starts with therapist 1, whose id the default working hours and shifts of the tests use; a
    // test with more therapists replaces the list.
    std::vector<Therapist> therapists{therapist(1)};
    std::map<qint64, TherapistRotation> rotations;
    std::vector<Prescription> prescriptions;
    std::vector<WaitlistEntry> waitlist;
    std::set<DateTime> holidays;
    // With fixed the available time comes from workingHours, with roster from shifts. The roster
    // test fills both lists and expects the shifts alone to count.
    SchedulingMode mode = SchedulingMode::fixed;
    StatisticsTimeRange operationsRange = StatisticsTimeRange::last12Months;
    // Left empty, the weekly series drops the weeks before the first booking; with a range set it
    // keeps them all.
    std::optional<StatisticsTimeRange> selected;

    // Hands out pointers to the members and a lambda holding this, so the world must outlive the
    // inputs and stay where it is. Both appointment lists are rebuilt here, which is how bookings
    // added or cleared after an earlier call become visible.
    OperationsInputs inputs()
    {
        active = book.refs();
        // Cancellations leave the active list only. The outcome counts need them, so the full list
        // travels alongside.
        std::erase_if(active, [](const auto* entry) { return entry->appointment.wasCanceled(); });
        all = book.refs();
        OperationsInputs in;
        in.activeAppointments = &active;
        in.allAppointments = &all;
        in.workingHours = &workingHours;
        in.shifts = &shifts;
        in.absences = &absences;
        in.therapists = &therapists;
        in.rotations = &rotations;
        in.schedulingMode = mode;
        in.prescriptions = &prescriptions;
        in.waitlistEntries = &waitlist;
        in.operationsTimeRange = operationsRange;
        in.selectedTimeRange = selected;
        // Stands in for the holiday lookup and answers from the world's own set, read at the time
        // of the call.
        in.holidays = [this](const DateTime& start, const DateTime& end) {
            std::set<DateTime> inRange;
            for (const DateTime& day : holidays) {
                // The lower bound is cut to its date because holidays are stored at midnight: for
                // a range starting at 13:00, a holiday on that same day would otherwise count as
                // before the start and be lost.
                if (!day.isBefore(start.dateOnly()) && !day.isAfter(end))
                    inRange.insert(day);
            }
            return inRange;
        };
        return in;
    }
};

// Keeps the order of the weeks, so that a whole sequence can be compared in one expectation.
std::vector<qint64> availableOf(const std::vector<WeeklyUtilizationPoint>& points)
{
    std::vector<qint64> minutes;
    for (const auto& point : points)
        minutes.push_back(point.availableMinutes);
    return minutes;
}

} // namespace

// All cases share the shift from 08:00 to 12:00, 240 minutes. 09:00–10:00 and 09:30–11:00 merge to
// 09:00–11:00, 120 minutes instead of 60 + 90 = 150, and they are passed latest first so that the
// result can't lean on sorted input. The separate pair gives 60 + 15 = 75. The absence until 23:59
// is cut to the shift, and the one inside it adds nothing more.
TEST(StatisticsAbsencesTz, MergeOverlapsAndNeverBlockMoreThanTheSpan)
{
    const TherapistAbsence early = absence(1, in2025(3, 10, 9), in2025(3, 10, 10));
    const TherapistAbsence overlapping = absence(1, in2025(3, 10, 9, 30), in2025(3, 10, 11));
    const TherapistAbsence wholeDay = absence(1, in2025(3, 10), in2025(3, 10, 23, 59));
    const TherapistAbsence apart = absence(1, in2025(3, 10, 11, 30), in2025(3, 10, 11, 45));
    struct Case { const char* name; std::vector<const TherapistAbsence*> absences; qint64 blocked; };
    const Case cases[] = {
        {"overlapping absences merge", {&overlapping, &early}, 120},
        {"separate absences add up", {&early, &apart}, 75},
        {"a whole day blocks the span only", {&wholeDay, &early}, 240},
        {"none", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blockedMinutesInShift(c.absences, in2025(3, 10, 8), in2025(3, 10, 12)), c.blocked);
    }
}

// Available time is the planned hours of the window less holidays and absences, booked time the
// length of the active appointments. Therapist 2 has 4 × 30 = 120 minutes available and 180
// booked, 150 percent, so the percentage isn't capped. Therapist 1 has 600 available and 60
// booked, 10 percent, and comes second.
TEST(StatisticsTherapistUtilizationTz, CountsPlannedTimeLessAbsencesAndHolidays)
{
    OperationsWorld world;
    world.operationsRange = StatisticsTimeRange::last30Days;
    world.therapists = {therapist(1), therapist(2), therapist(3)};
    // Mondays 08:00–12:00; in the window: 17 Feb, 24 Feb, 3 Mar (holiday), 10 Mar, 17 Mar (now at 13:00).
    world.workingHours = {hours(1, 0, {8, 0}, {12, 0}), hours(2, 0, {8, 0}, {8, 30})};
    world.holidays = {in2025(3, 3)};
    // The first two overlap on 10 March and block 09:00–11:00 together; counted one by one they
    // would take 150 minutes of that Monday instead of 120. The third covers all of 24 February.
    world.absences = {absence(1, in2025(3, 10, 9), in2025(3, 10, 10)), absence(1, in2025(3, 10, 9, 30), in2025(3, 10, 11)),
                      absence(1, in2025(2, 24), in2025(2, 24, 23, 59))};
    // Each row tests one rule: a completed booking, a no-show longer than its therapist's hours, a
    // booking for a therapist without hours, and a late cancellation that must not add to
    // therapist 1's 60 minutes.
    world.book.add(appointment(1, in2025(3, 17, 8), in2025(3, 17, 9), u"completed"_s, patient(1), 1))
        .add(appointment(2, in2025(3, 10, 8), in2025(3, 10, 11), u"didNotShowUp"_s, patient(2), 2))
        .add(appointment(3, in2025(3, 17, 12, 30), in2025(3, 17, 14), u"planned"_s, patient(3), 3))
        .add(appointment(4, in2025(3, 17, 9), in2025(3, 17, 10), u"canceledLate"_s, patient(1), 1));

    const auto result = therapistUtilizations(world.inputs(), in2025(3, 17, 13));
    ASSERT_EQ(result.size(), 2u) << "therapist 3 has bookings but no available time";
    EXPECT_EQ(result[0].therapist.id, 2);
    EXPECT_EQ(result[0].availableMinutes, 4 * 30);
    EXPECT_EQ(result[0].bookedMinutes, 180) << "a no-show counts as booked";
    EXPECT_GT(result[0].percent(), 100.0);
    EXPECT_EQ(result[1].therapist.id, 1);
    EXPECT_EQ(result[1].availableMinutes, 240 + 0 + 120 + 240) << "17 Feb, 24 Feb absent, 10 Mar less 120, 17 Mar";
    EXPECT_EQ(result[1].bookedMinutes, 60) << "the late cancellation is not active";
}

// Only the shift of Wednesday 12 March lies in the window, 14:00 to 18:00 or 240 minutes; the one
// of 20 March comes after now. The weekly plan has Wednesday hours as well, so reading it in
// roster mode would raise the sum. No booking is needed for the therapist to appear, available
// time is enough.
TEST(StatisticsTherapistUtilizationTz, RosterShiftsAndEmptyWindow)
{
    OperationsWorld world;
    world.mode = SchedulingMode::roster;
    world.operationsRange = StatisticsTimeRange::last30Days;
    TherapistShift shift;
    shift.therapistId = 1;
    shift.date = in2025(3, 12);
    shift.startTime = {14, 0};
    shift.endTime = {18, 0};
    TherapistShift later = shift;
    later.date = in2025(3, 20);
    world.shifts = {shift, later};
    world.workingHours = {hours(1, 2, {8, 0}, {12, 0})};
    const auto result = therapistUtilizations(world.inputs(), in2025(3, 17, 13));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].availableMinutes, 240) << "the weekly plan is not used, the future shift is clipped";
}

// The two-week rotation has 240 minutes on the Monday of week 0 and 60 on the Tuesday of week 1,
// so the available minutes tell which week was picked. The weeks before the anchor are the
// delicate ones: 3 March is week -1 from it and must give 1, where the % operator of C++ gives -1
// for -1 % 2.
TEST(StatisticsWeeklyUtilizationTz, FollowsTheRotationAroundItsAnchor)
{
    OperationsWorld world;
    world.selected = StatisticsTimeRange::last30Days;
    // Anchored on Wednesday 12 March: Monday 10 March starts week 0.
    world.rotations[1] = {2, in2025(3, 12)};
    world.workingHours = {hours(1, 0, {8, 0}, {12, 0}, 0), hours(1, 1, {8, 0}, {9, 0}, 1)};
    const auto points = weeklyUtilizationPoints(world.inputs(), in2025(3, 17, 10));
    ASSERT_GE(points.size(), 6u);
    // Thirty days before 17 March is Saturday 15 February, and the series starts on the Monday of
    // that week.
    EXPECT_EQ(points[0].weekStart, in2025(2, 10));
    const std::vector<qint64> available = availableOf(points);
    const std::vector<qint64> firstSix(available.begin(), available.begin() + 6);
    EXPECT_EQ(firstSix, (std::vector<qint64>{240, 60, 240, 60, 240, 60}))
        << "10 Feb and 24 Feb (four and two weeks before) are week 0, 3 Mar (one week before) week 1";
}

// The series runs from the week 30 days back to the day 30 days ahead, across the European change
// to summer time on 30 March. If weeks were stepped as 7 × 24 hours, the later week starts would
// slip from midnight to 01:00 in such a time zone.
TEST(StatisticsWeeklyUtilizationTz, LooksBackAndAheadAcrossClockChanges)
{
    OperationsWorld world;
    world.selected = StatisticsTimeRange::last30Days;
    for (int weekday = 0; weekday < 5; ++weekday)
        world.workingHours.push_back(hours(1, weekday, {8, 0}, {12, 0}));
    world.book.add(appointment(1, in2025(3, 18, 10), in2025(3, 18, 11)))
        .add(appointment(2, in2025(3, 30, 10), in2025(3, 30, 11)))
        .add(appointment(3, in2025(4, 1, 8), in2025(4, 1, 14)));
    // Now on a Monday morning: the current week counts its hours still to come.
    const auto points = weeklyUtilizationPoints(world.inputs(), in2025(3, 17, 10));
    ASSERT_EQ(points.size(), 10u) << "10 Feb … 14 Apr, nothing trimmed with a range selected";
    EXPECT_EQ(points.front().weekStart, in2025(2, 10));
    EXPECT_EQ(points.front().bookedMinutes, 0);
    for (const auto& point : points) {
        // Midnight and Monday must hold for each week start. DateTime counts Monday as 1, while
        // the working hours count it as 0.
        EXPECT_EQ(point.weekStart.hour(), 0);
        EXPECT_EQ(point.weekStart.weekday(), 1);
    }
    EXPECT_EQ(points[5].weekStart, in2025(3, 17));
    // Five days of 240 minutes. Now is 10:00 on Monday, in the middle of a shift, and that shift
    // still counts in full. The one booked hour makes 60 / 1200 = 5 percent.
    EXPECT_EQ(points[5].availableMinutes, 1200);
    EXPECT_EQ(points[5].bookedMinutes, 60);
    EXPECT_DOUBLE_EQ(points[5].utilizationPercent, 5.0);
    EXPECT_EQ(points[6].weekStart, in2025(3, 24));
    EXPECT_EQ(points[6].availableMinutes, 1200);
    EXPECT_EQ(points[6].bookedMinutes, 60) << "Sunday 30 March";
    // The booking of 1 April runs from 08:00 to 14:00, two hours past the end of the working day,
    // and isn't cut to the hours.
    EXPECT_EQ(points[7].bookedMinutes, 360) << "the whole booking counts, also outside the working hours";
    EXPECT_EQ(points[9].weekStart, in2025(4, 14));
    // Only Monday and Tuesday are left before the end, 2 × 240 = 480.
    EXPECT_EQ(points[9].availableMinutes, 480) << "the last week ends at midnight of 16 April";
}

// The end is the very midnight at which the week of 7 April begins. That week is still listed, but
// its Monday hours lie past the end, so it shows zero minutes instead of 240.
TEST(StatisticsWeeklyUtilizationTz, EndsWithAnEmptyWeekOnAMondayEnd)
{
    OperationsWorld world;
    world.selected = StatisticsTimeRange::last30Days;
    world.workingHours = {hours(1, 0, {8, 0}, {12, 0})};
    // Saturday 8 March + 30 days is Monday 7 April.
    const auto points = weeklyUtilizationPoints(world.inputs(), in2025(3, 8, 10));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back(), (WeeklyUtilizationPoint{in2025(4, 7), 0.0, 0, 0}));
}

// Trimming goes by bookings, not by hours: therapist 1 works every Monday, yet the weeks before
// the booking of 4 March are dropped. The empty weeks after it stay, up to the end of the look
// ahead.
TEST(StatisticsWeeklyUtilizationTz, TrimsLeadingEmptyWeeksOnlyWithoutARange)
{
    OperationsWorld world;
    world.workingHours = {hours(1, 0, {8, 0}, {12, 0})};
    world.book.add(appointment(1, in2025(3, 4, 10), in2025(3, 4, 11)));
    const auto points = weeklyUtilizationPoints(world.inputs(), in2025(3, 17, 10));
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front().weekStart, in2025(3, 3));
    EXPECT_EQ(points.back().weekStart, in2025(6, 16)) << "three months ahead, 17 June at midnight";

    world.book.entries.clear();
    // One year before 17 March 2025 is a Sunday, so the series starts on the Monday before it, 11
    // March 2024.
    EXPECT_EQ(weeklyUtilizationPoints(world.inputs(), in2025(3, 17, 10)).front().weekStart, DateTime::local(2024, 3, 11))
        << "without any booking the series stays whole";
}

// Row 0 of the grid is Monday and column 0 is startHour, which is why the indexes are written as
// hour minus 7. Without bookings the grid has five days and the 13 hours from 7 up to, but not
// including, 20.
TEST(StatisticsPeakHoursTz, SplitsAppointmentsIntoHourSlots)
{
    OperationsWorld world;
    world.operationsRange = StatisticsTimeRange::all;
    const PeakHoursData empty = peakHoursData(world.inputs(), in2025(3, 17, 10));
    EXPECT_EQ(empty.startHour, 7);
    EXPECT_EQ(empty.endHour, 20);
    EXPECT_EQ(empty.dayCount, 5);
    EXPECT_EQ(empty.maxMinutes, 0);
    EXPECT_EQ(empty.minutes.size(), 5u);
    EXPECT_EQ(empty.minutes[0].size(), 13u);

    // Both 17 and 24 March are Mondays and share a row. The first booking is split at 11:00 into
    // 30 and 15 minutes and counts once in each hour it touches; with the 45 minutes of the 24th,
    // hour 10 reaches 75, the maximum of the grid.
    world.book.add(appointment(1, in2025(3, 17, 10, 30), in2025(3, 17, 11, 15)))
        .add(appointment(2, in2025(3, 17, 12), in2025(3, 17, 13)))
        .add(appointment(3, in2025(3, 18, 23, 30), in2025(3, 19, 0, 30)))
        .add(appointment(4, in2025(3, 24, 10, 0), in2025(3, 24, 10, 45)));
    PeakHoursData data = peakHoursData(world.inputs(), in2025(3, 17, 10));
    EXPECT_EQ(data.minutes[0][10 - 7], 30 + 45);
    EXPECT_EQ(data.counts[0][10 - 7], 2);
    EXPECT_EQ(data.minutes[0][11 - 7], 15);
    EXPECT_EQ(data.counts[0][11 - 7], 1);
    EXPECT_EQ(data.minutes[0][12 - 7], 60);
    EXPECT_EQ(data.counts[0][13 - 7], 0) << "ending at 13:00 does not touch hour 13";
    EXPECT_EQ(data.maxMinutes, 75);
    for (const auto& hour : data.minutes[1])
        EXPECT_EQ(hour, 0) << "crossing midnight adds nothing";

    // Saturday from 06:00 moves the start to 6, and Sunday until 21:30 moves the exclusive end to
    // 22 and adds both weekend rows. The Tuesday booking from 23:30 would push the end further if
    // it counted, but crossing midnight keeps it out of the range too.
    world.book.add(appointment(5, in2025(3, 22, 6, 0), in2025(3, 22, 6, 30))).add(appointment(6, in2025(3, 23, 20), in2025(3, 23, 21, 30)));
    data = peakHoursData(world.inputs(), in2025(3, 17, 10));
    EXPECT_EQ(data.startHour, 6);
    EXPECT_EQ(data.endHour, 22);
    EXPECT_EQ(data.dayCount, 7);
    EXPECT_EQ(data.minutes[6][21 - 6], 30);
}

// The two completed ones are appointment 1, over and never marked, and appointment 7, whose
// unknown status is handled like an unmarked past one. Appointment 2 is still to come, 3 is a
// request, and 8 lies before the 30 days. Outcomes that never occur stay in the list with 0, in a
// fixed order.
TEST(StatisticsOutcomeTz, CountsPastPlannedAsCompletedAndSkipsRequests)
{
    OperationsWorld world;
    world.operationsRange = StatisticsTimeRange::last30Days;
    const DateTime now = in2025(3, 17, 10);
    world.book.add(appointment(1, in2025(3, 16, 9), in2025(3, 16, 10)))
        .add(appointment(2, in2025(3, 18, 9), in2025(3, 18, 10)))
        .add(appointment(3, in2025(3, 16, 9), in2025(3, 16, 10), u"requested"_s))
        .add(appointment(4, in2025(3, 10, 9), in2025(3, 10, 10), u"didNotShowUp"_s))
        .add(appointment(5, in2025(3, 10, 9), in2025(3, 10, 10), u"canceledLate"_s))
        .add(appointment(6, in2025(3, 10, 9), in2025(3, 10, 10), u"canceledByPatient"_s))
        .add(appointment(7, in2025(3, 10, 9), in2025(3, 10, 10), u"something else"_s))
        .add(appointment(8, in2025(1, 10, 9), in2025(1, 10, 10), u"completed"_s));
    const auto counts = appointmentStatusCounts(world.inputs(), now);
    const std::vector<std::pair<AppointmentStatus, int>> want = {
        {AppointmentStatus::completed, 2},       {AppointmentStatus::didNotShowUp, 1},
        {AppointmentStatus::canceledByOffice, 0}, {AppointmentStatus::canceledByPatient, 1},
        {AppointmentStatus::canceledLate, 1},
    };
    EXPECT_EQ(counts, want);
}

// A prescription enters the figures once it is finished: used up, closed for billing, or without a
// visit for about 60 days, which the bookings 61 and 59 days back enclose. Prescription 2 is
// therefore still running and left out. Number 5 is full with one completed and one past planned
// visit, 2 of 2. Number 6 would count as partly used, but its type keeps it out.
TEST(StatisticsPrescriptionUseTz, CountsFinishedPrescriptionsOnly)
{
    OperationsWorld world;
    world.operationsRange = StatisticsTimeRange::all;
    const DateTime now = in2025(6, 30, 12);
    auto prescription = [&](qint64 id, qint64 prescribed) {
        Prescription row;
        row.id = id;
        row.numberOfAppointments = prescribed;
        row.createdAt = in2025(1, 2);
        return row;
    };
    qint64 nextId = 1;
    // Takes the end of a 30-minute appointment, since the tests place bookings by when they ended.
    auto book = [&](qint64 prescriptionId, const DateTime& end, const QString& status) {
        auto entry = appointment(nextId++, end.subtract(std::chrono::minutes(30)), end, status);
        entry.appointment.prescriptionId = prescriptionId;
        world.book.add(entry);
    };
    const DateTime daysAgo61 = now.toLocal().dateOnly().addCalendarDays(-61).add(std::chrono::hours(10));
    const DateTime daysAgo59 = now.toLocal().dateOnly().addCalendarDays(-59).add(std::chrono::hours(10));
    world.prescriptions = {prescription(1, 10), prescription(2, 10), prescription(3, 5), prescription(4, 2),
                           prescription(5, 2), prescription(6, 2)};
    world.prescriptions[2].billingClosedAt = in2025(5, 1);
    world.prescriptions[3].billingClosedAt = in2025(5, 1);
    world.prescriptions[5].type = u"orphan"_s;
    // Goes back one day at a time, so the first booking of each prescription is its latest and
    // alone decides how long ago the last visit was.
    for (int i = 0; i < 3; ++i) {
        book(1, daysAgo61.addCalendarDays(-i), u"completed"_s);
        book(2, daysAgo59.addCalendarDays(-i), u"completed"_s);
    }
    book(3, in2025(3, 1, 10), u"canceledByOffice"_s);
    book(5, in2025(3, 1, 10), u"completed"_s);
    book(5, in2025(3, 8, 10), u"planned"_s);
    book(6, in2025(3, 8, 10), u"completed"_s);

    const PrescriptionUtilizationStats stats = prescriptionUtilization(world.inputs(), now);
    EXPECT_EQ(stats.fullyUsed, 1);
    EXPECT_EQ(stats.partlyUsed, 1) << "3 of 10, last one 61 days ago";
    EXPECT_EQ(stats.notUsed, 1) << "only a cancelled appointment and closed for billing";
    EXPECT_EQ(stats.withoutAppointments, 1);
    // Averages 3 prescriptions, not 4: the one without appointments has its own counter and would
    // otherwise pull 43.3 down to 32.5.
    EXPECT_NEAR(stats.averagePercent, (100.0 + 30.0 + 0.0) / 3, 1e-9);

    // Some bookings of prescription 1, from the end of April, lie inside the three months. The
    // date of the prescription decides, 2 January, and not that of the visits.
    world.operationsRange = StatisticsTimeRange::last3Months;
    EXPECT_EQ(prescriptionUtilization(world.inputs(), now), PrescriptionUtilizationStats{})
        << "prescriptions dated before the window are left out";
}

// An entry created on 29 March for one day has run out on the 30th and counts nowhere, neither as
// open nor in the average. The other three have waited 0, 2 and 1 whole days. The second list
// gives 1 and 2, so the average of 1.5 shows the rounding.
TEST(StatisticsWaitlistTz, OpenThroughTheLastDayAndRoundsTheWait)
{
    const DateTime now = in2025(3, 30, 12);
    auto entry = [](const DateTime& created, qint64 days, const QString& urgency = u"normal"_s) {
        WaitlistEntry row;
        row.createdAt = created;
        row.durationDays = days;
        row.urgency = urgency;
        return row;
    };
    EXPECT_EQ(waitlistStatistics({}, now), WaitlistStatistics{});
    const auto stats = waitlistStatistics({entry(in2025(3, 30, 8), 1, u"high"_s), entry(in2025(3, 29, 8), 1),
                                           entry(in2025(3, 28, 8), 14), entry(in2025(3, 29, 8), 14)},
                                          now);
    EXPECT_EQ(stats.openEntries, 3) << "a one-day entry is open on its day and expires the next";
    EXPECT_EQ(stats.urgentEntries, 1);
    EXPECT_EQ(stats.averageWaitDays, 1) << "(0 + 2 + 1) / 3 whole days";
    const auto half = waitlistStatistics({entry(in2025(3, 29, 8), 14), entry(in2025(3, 28, 8), 14)}, now);
    EXPECT_EQ(half.averageWaitDays, 2) << "1.5 days round up";
}
