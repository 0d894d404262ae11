/*
 * Checks how the appointment finder turns a query into calendar entries. A case starts from
 * weekQuery(), changes what it is about and hands it to the finder in a FinderWorld, whose fake
 * clock decides what counts as past; onDay() and ofType() then reduce the entries to text spans
 * that can be compared. The clock has to be set before the entries are asked for. Later tests call
 * the finder's static steps directly: cutting at midnight, the first fit per day, the weekly
 * frequency, and the merging and cutting of ranges.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace scheduling_test;
using Finder = AppointmentFinderPreviewServiceImpl;

namespace {

using enum CalendarEntryType;

// Monday to Friday 08:00-16:00.
std::vector<TherapistWorkingHour> weekdayHours()
{
    // Weekdays count from 0 for Monday, so 0 to 4 is the working week; Tuesday is 1 and Sunday 6
    // in the cases below.
    std::vector<TherapistWorkingHour> hours;
    for (int weekday = 0; weekday < 5; ++weekday)
        hours.push_back(workingHour(weekday, at(8), at(16)));
    return hours;
}

// The week of Monday 24 March 2025 (Sunday the 30th is the spring change in Berlin), the patient available
// all the time, nothing to suggest unless a case asks.
CalendarEntriesQuery weekQuery()
{
    CalendarEntriesQuery query;
    query.dateRange = DateTimeRange{DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 31)};
    query.patientAvailability = {query.dateRange};
    query.workingHours = weekdayHours();
    query.durationMinutes = 30;
    // A count of zero turns suggestions off. They would otherwise cut pieces out of the free time
    // that the cases compare.
    query.appointmentCount = 0;
    return query;
}

// The finder reads this clock at each query, not once at construction, so tests may move it
// afterwards. The clock is declared first because it must exist before the finder and outlive it.
struct FinderWorld {
    FakeClock clock{localMicros(2025, 1, 1)}; // before every window: no past to block
    Finder finder{std::make_shared<HolidayServiceImpl>(), clock};

    QList<CalendarEntry> entries(const CalendarEntriesQuery& query) { return finder.getCalenderEntries(query); }
};

// The spans of one type that start on that local day.
QStringList onDay(const QList<CalendarEntry>& entries, CalendarEntryType type, const QDate& day)
{
    // Looks at the start alone, which is enough because entries are cut at midnight and do not run
    // into another day. The finder's order is kept, so the comparisons check order too.
    QStringList found;
    for (const CalendarEntry& entry : entries) {
        if (entry.type == type && entry.range.start.toLocal().toQDate() == day)
            found << span(entry.range);
    }
    return found;
}

QStringList ofType(const QList<CalendarEntry>& entries, CalendarEntryType type)
{
    QStringList found;
    for (const CalendarEntry& entry : entries) {
        if (entry.type == type)
            found << span(entry.range);
    }
    return found;
}

const QDate kTuesday(2025, 3, 25);

} // namespace

// Each case compares the blocked and the free time of one day in full, so a source that blocks too
// much or leaves a gap shows in one of the two lists. A day's last entry ends at 23:59:59.999, not
// at the next midnight.
TEST(AppointmentFinderTz, BlockedTimeComesFromEverySource)
{
    struct Case {
        const char* name;
        std::function<void(CalendarEntriesQuery&)> change;
        QDate day;
        QStringList blocked;
        QStringList free;
    };
    const Case cases[] = {
        {"working hours", [](CalendarEntriesQuery&) {}, kTuesday,
         {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 16:00-23:59:59.999"_s}, {u"2025-03-25 08:00-16:00"_s}},
        {"approved absence", [](CalendarEntriesQuery& q) { q.absences = {absence(DateTime::local(2025, 3, 25, 10), DateTime::local(2025, 3, 25, 12))}; },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 10:00-12:00"_s, u"2025-03-25 16:00-23:59:59.999"_s},
         {u"2025-03-25 08:00-10:00"_s, u"2025-03-25 12:00-16:00"_s}},
        {"requested and deleted absences do not block",
         [](CalendarEntriesQuery& q) {
             q.absences = {absence(DateTime::local(2025, 3, 25, 10), DateTime::local(2025, 3, 25, 12), u"requested"_s),
                           absence(DateTime::local(2025, 3, 25, 13), DateTime::local(2025, 3, 25, 14), std::nullopt, true)};
         },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 16:00-23:59:59.999"_s}, {u"2025-03-25 08:00-16:00"_s}},
        {"meetings and booked time",
         [](CalendarEntriesQuery& q) {
             // Weekday 1 is Tuesday. The second meeting has its flag set and does not block, so
             // free time runs from 13:00 through to 16:00.
             q.meetings = {meeting(1, at(12), at(13)), meeting(1, at(14), at(15), true)};
             q.therapistBusy = {localRange(2025, 3, 25, 9, 0, 9, 45)};
         },
         kTuesday,
         {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 09:00-09:45"_s, u"2025-03-25 12:00-13:00"_s, u"2025-03-25 16:00-23:59:59.999"_s},
         {u"2025-03-25 08:00-09:00"_s, u"2025-03-25 09:45-12:00"_s, u"2025-03-25 13:00-16:00"_s}},
        {"roster: a day without shifts is blocked whole",
         [](CalendarEntriesQuery& q) {
             // In roster mode the weekly hours no longer open a day: Tuesday has 08:00-16:00 in
             // the query, but the one shift is on Wednesday, so Tuesday is closed.
             q.schedulingMode = SchedulingMode::roster;
             q.shifts = {shift(DateTime::local(2025, 3, 26), at(10), at(14))};
         },
         kTuesday, {u"2025-03-25 00:00-23:59:59.999"_s}, {}},
        {"roster: the shift's day",
         [](CalendarEntriesQuery& q) {
             q.schedulingMode = SchedulingMode::roster;
             q.shifts = {shift(DateTime::local(2025, 3, 25), at(10), at(14))};
         },
         kTuesday, {u"2025-03-25 00:00-10:00"_s, u"2025-03-25 14:00-23:59:59.999"_s}, {u"2025-03-25 10:00-14:00"_s}},
        {"weekend blocked whole on the short day", [](CalendarEntriesQuery& q) { q.workingHours.push_back(workingHour(6, at(8), at(12))); },
         QDate(2025, 3, 30), {u"2025-03-30 00:00-23:59:59.999"_s}, {}},
        {"weekend included", [](CalendarEntriesQuery& q) {
             // The base query has no hours for Sunday, so they are added along with the switch;
             // the case before has the same hours without the switch and stays blocked.
             q.workingHours.push_back(workingHour(6, at(8), at(12)));
             q.includeWeekends = true;
         },
         QDate(2025, 3, 30), {u"2025-03-30 00:00-08:00"_s, u"2025-03-30 12:00-23:59:59.999"_s}, {u"2025-03-30 08:00-12:00"_s}},
        {"weekend clipped to the window", [](CalendarEntriesQuery& q) {
             q.dateRange.end = DateTime::local(2025, 3, 29, 12);
             q.includeWeekends = false;
         },
         QDate(2025, 3, 29), {u"2025-03-29 00:00-12:00"_s}, {}},
        {"the patient's own appointment is no blocked time",
         [](CalendarEntriesQuery& q) {
             // The appointment and the booked time cover the same half hour. It is left out of the
             // blocked entries but still cut from the free time, which breaks off at 10:00 and
             // resumes at 10:30.
             q.patientAppointments = {appointment(1, 7, 2, DateTime::local(2025, 3, 25, 10), 30)};
             q.therapistBusy = {localRange(2025, 3, 25, 10, 0, 10, 30)};
         },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 16:00-23:59:59.999"_s},
         {u"2025-03-25 08:00-10:00"_s, u"2025-03-25 10:30-16:00"_s}},
        {"a window touching blocked time keeps its length",
         [](CalendarEntriesQuery& q) {
             // Ranges are half-open: booked time ending at 12:00 and booked time starting at 13:00
             // touch the window without taking anything from it.
             q.patientAvailability = {localRange(2025, 3, 25, 12, 0, 13, 0)};
             q.therapistBusy = {localRange(2025, 3, 25, 11, 0, 12, 0), localRange(2025, 3, 25, 13, 0, 14, 0)};
         },
         kTuesday,
         {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 11:00-12:00"_s, u"2025-03-25 13:00-14:00"_s, u"2025-03-25 16:00-23:59:59.999"_s},
         {u"2025-03-25 12:00-13:00"_s}},
        {"a remainder under a minute is dropped",
         [](CalendarEntriesQuery& q) {
             // Of 09:59:30 to 10:30, the booked time takes 10:00 onwards. The 30 seconds left are
             // too short to offer.
             q.patientAvailability = {DateTimeRange{DateTime::local(2025, 3, 25, 9, 59, 30), DateTime::local(2025, 3, 25, 10, 30)}};
             q.therapistBusy = {localRange(2025, 3, 25, 10, 0, 10, 30)};
         },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 10:00-10:30"_s, u"2025-03-25 16:00-23:59:59.999"_s}, {}},
        {"nested working hours leave no gap inside",
         [](CalendarEntriesQuery& q) { q.workingHours = {workingHour(1, at(8), at(12)), workingHour(1, at(9), at(10))}; },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 12:00-23:59:59.999"_s}, {u"2025-03-25 08:00-12:00"_s}},
        {"overlapping working hours leave no gap inside",
         [](CalendarEntriesQuery& q) {
             // The hours arrive unsorted. 08:00-11:00 and 10:00-12:00 join to 08:00-12:00, and
             // between the blocks just the real gap from 12:00 to 13:00 is blocked.
             q.workingHours = {workingHour(1, at(10), at(12)), workingHour(1, at(8), at(11)), workingHour(1, at(13), at(15))};
         },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 12:00-13:00"_s, u"2025-03-25 15:00-23:59:59.999"_s},
         {u"2025-03-25 08:00-12:00"_s, u"2025-03-25 13:00-15:00"_s}},
        {"nested shifts leave no gap inside",
         [](CalendarEntriesQuery& q) {
             q.schedulingMode = SchedulingMode::roster;
             q.shifts = {shift(DateTime::local(2025, 3, 25), at(8), at(12)), shift(DateTime::local(2025, 3, 25), at(9), at(10))};
         },
         kTuesday, {u"2025-03-25 00:00-08:00"_s, u"2025-03-25 12:00-23:59:59.999"_s}, {u"2025-03-25 08:00-12:00"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinderWorld world;
        CalendarEntriesQuery query = weekQuery();
        c.change(query);
        const QList<CalendarEntry> entries = world.entries(query);
        EXPECT_EQ(onDay(entries, therapistBlocked, c.day), c.blocked);
        EXPECT_EQ(onDay(entries, patientAvailable, c.day), c.free);
    }
}

TEST(AppointmentFinderTz, OwnAppointmentsShowAsTheirOwnEntries)
{
    FinderWorld world;
    CalendarEntriesQuery query = weekQuery();
    // The second appointment is on 25 April, outside the window, and gives no entry. The third
    // argument, 2, comes back as the therapist of the first.
    query.patientAppointments = {appointment(1, 7, 2, DateTime::local(2025, 3, 25, 10), 30),
                                 appointment(2, 7, 2, DateTime::local(2025, 4, 25, 10), 30)};
    const QList<CalendarEntry> entries = world.entries(query);
    const QList<CalendarEntry> expected{
        CalendarEntry{patientOld, localRange(2025, 3, 25, 10, 0, 10, 30), 2, std::nullopt}};
    QList<CalendarEntry> old;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(old), [](const CalendarEntry& e) { return e.type == patientOld; });
    EXPECT_EQ(old, expected);
    EXPECT_EQ(old[0].toString(),
              u"CalendarEntry(type: CalendarEntryType.patientOld, range: 2025-03-25 10:00:00.000 - 2025-03-25 10:30:00.000, therapist: 2)"_s);
}

TEST(AppointmentFinderTz, HolidaysBlockOnlyWithWeeklyHours)
{
    // Buß- und Bettag, Wednesday 20 November 2024, is a holiday in Saxony only.
    FinderWorld world;
    // The usual clock stands at 1 January 2025, after this window, and would block the whole of it
    // as past.
    world.clock.setMicros(localMicros(2024, 11, 1));
    CalendarEntriesQuery query = weekQuery();
    query.dateRange = DateTimeRange{DateTime::local(2024, 11, 18), DateTime::local(2024, 11, 23)};
    query.patientAvailability = {query.dateRange};
    const QDate wednesday(2024, 11, 20);

    // The postal code picks the state: 01067 is in Saxony, where the day is a holiday, 10115 in
    // Berlin, where it is an ordinary working day.
    query.postalCode = u"01067"_s;
    EXPECT_EQ(onDay(world.entries(query), therapistBlocked, wednesday), QStringList{u"2024-11-20 00:00-23:59:59.999"_s});
    query.postalCode = u"10115"_s;
    EXPECT_EQ(onDay(world.entries(query), patientAvailable, wednesday), QStringList{u"2024-11-20 08:00-16:00"_s});

    query.postalCode = u"01067"_s;
    // With a roster the shift wins over the holiday: the same Saxon postal code now leaves
    // 09:00-13:00 open.
    query.schedulingMode = SchedulingMode::roster;
    query.shifts = {shift(DateTime::local(2024, 11, 20), at(9), at(13))};
    EXPECT_EQ(onDay(world.entries(query), patientAvailable, wednesday), QStringList{u"2024-11-20 09:00-13:00"_s});
}

TEST(AppointmentFinderTz, ThePastIsBlockedUpToTheNextSlot)
{
    struct Case {
        DateTime now;
        const char* blockedUntil;
    };
    // Slots are 15 minutes. 10:07:30 goes up to 10:15, 10:15 exactly stays, and one millisecond
    // later already means 10:30. The span starts at 00:00 because the closed time before 08:00 and
    // the past join into one.
    const Case cases[] = {
        {DateTime::local(2025, 3, 25, 10, 7, 30), "2025-03-25 00:00-10:15"},
        {DateTime::local(2025, 3, 25, 10, 15), "2025-03-25 00:00-10:15"},
        {DateTime::local(2025, 3, 25, 10, 15, 0, 1), "2025-03-25 00:00-10:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockedUntil);
        FinderWorld world;
        world.clock.setMicros(c.now.microsecondsSinceEpoch());
        CalendarEntriesQuery query = weekQuery();
        query.dateRange.start = DateTime::local(2025, 3, 25);
        EXPECT_EQ(onDay(world.entries(query), therapistBlocked, kTuesday).value(0), QString::fromLatin1(c.blockedUntil));
    }
    EXPECT_EQ(Finder::roundUpToSlot(DateTime::local(2025, 3, 25, 10, 50), 15), DateTime::local(2025, 3, 25, 11));
    EXPECT_EQ(Finder::roundUpToSlot(DateTime::local(2025, 3, 25, 10, 15, 0, 0, 1), 15), DateTime::local(2025, 3, 25, 10, 30));
    // A slot length of zero returns the time unchanged, where rounding would have to divide by it.
    EXPECT_EQ(Finder::roundUpToSlot(DateTime::local(2025, 3, 25, 10, 7, 30), 0), DateTime::local(2025, 3, 25, 10, 7, 30));
}

TEST(AppointmentFinderTz, SuggestsOnFreeDaysOnly)
{
    struct Case {
        const char* name;
        std::function<void(CalendarEntriesQuery&)> change;
        QStringList suggestions;
    };
    // Three are wanted, at most five a week, one a day at the first fit. In the last case Monday
    // has an appointment and Tuesday a confirmed slot, so both are skipped; the confirmed slot
    // counts towards the three, the appointment does not, which leaves two, Wednesday and
    // Thursday.
    const Case cases[] = {
        {"one per weekday", [](CalendarEntriesQuery&) {},
         {u"2025-03-24 08:00-08:30"_s, u"2025-03-25 08:00-08:30"_s, u"2025-03-26 08:00-08:30"_s}},
        {"no duration", [](CalendarEntriesQuery& q) { q.durationMinutes = std::nullopt; }, {}},
        {"the count is reached by confirmed slots",
         [](CalendarEntriesQuery& q) {
             q.confirmedSlots = {ConfirmedSlot{localRange(2025, 3, 24, 9, 0, 9, 30), 3, std::nullopt},
                                 ConfirmedSlot{localRange(2025, 3, 25, 9, 0, 9, 30), 3, std::nullopt},
                                 ConfirmedSlot{localRange(2025, 3, 26, 9, 0, 9, 30), 3, std::nullopt}};
         },
         {}},
        {"days with an appointment or a confirmed slot are skipped",
         [](CalendarEntriesQuery& q) {
             q.patientAppointments = {appointment(1, 7, 2, DateTime::local(2025, 3, 24, 15), 30)};
             q.confirmedSlots = {ConfirmedSlot{localRange(2025, 3, 25, 9, 0, 9, 30), 3, std::nullopt}};
         },
         {u"2025-03-26 08:00-08:30"_s, u"2025-03-27 08:00-08:30"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinderWorld world;
        CalendarEntriesQuery query = weekQuery();
        query.appointmentCount = 3;
        query.timesPerWeek = 5;
        c.change(query);
        const QList<CalendarEntry> entries = world.entries(query);
        EXPECT_EQ(ofType(entries, appointmentSuggestion), c.suggestions);
        // A suggestion is cut out of the free time.
        for (const QString& suggestion : c.suggestions)
            EXPECT_FALSE(ofType(entries, patientAvailable).contains(suggestion));
    }
}

TEST(AppointmentFinderTz, ConfirmedSlotsShowWithTheirTherapist)
{
    FinderWorld world;
    CalendarEntriesQuery query = weekQuery();
    // The 3 becomes the entry's therapist; the 12 does not appear in the entry.
    query.confirmedSlots = {ConfirmedSlot{localRange(2025, 3, 25, 9, 0, 9, 30), 3, 12}};
    const QList<CalendarEntry> entries = world.entries(query);
    EXPECT_TRUE(entries.contains(CalendarEntry{patientNew, localRange(2025, 3, 25, 9, 0, 9, 30), 3, std::nullopt}));
    EXPECT_EQ(onDay(entries, patientAvailable, kTuesday), (QStringList{u"2025-03-25 08:00-09:00"_s, u"2025-03-25 09:30-16:00"_s}));
}

TEST(AppointmentFinderTz, AnAbsenceUpToMidnightBlocksItsLastDay)
{
    // 3 March 08:00 to 5 March 00:00: the calendar paints 5 March absent, so nothing is offered there.
    FinderWorld world;
    CalendarEntriesQuery query = weekQuery();
    query.dateRange = DateTimeRange{DateTime::local(2025, 3, 3), DateTime::local(2025, 3, 8)};
    query.patientAvailability = {query.dateRange};
    query.absences = {absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5))};
    // Five are asked for, but the absence takes Monday to Wednesday, so two days are left and the
    // finder returns two instead of putting more on one day.
    query.appointmentCount = 5;
    query.timesPerWeek = 5;
    const QList<CalendarEntry> entries = world.entries(query);
    EXPECT_EQ(onDay(entries, patientAvailable, QDate(2025, 3, 5)), QStringList());
    EXPECT_EQ(ofType(entries, appointmentSuggestion), (QStringList{u"2025-03-06 08:00-08:30"_s, u"2025-03-07 08:00-08:30"_s}));
}

TEST(AppointmentFinderTz, EntriesAreCutAtMidnight)
{
    struct Case {
        const char* name;
        DateTimeRange range;
        QStringList parts;
    };
    // The cuts follow the local calendar, not steps of 24 hours. In Berlin 30 March 2025 has 23
    // hours and 26 October has 25, so a fixed day added to midnight would miss the next midnight
    // by an hour. 9 March and 2 November are the change days in Los Angeles. An empty range gives
    // no entry at all.
    const Case cases[] = {
        {"an ordinary night", localRange(2025, 3, 4, 22, 0, 2, 0, 1),
         {u"2025-03-04 22:00-23:59:59.999"_s, u"2025-03-05 00:00-02:00"_s}},
        {"empty", localRange(2025, 3, 4, 22, 0, 22, 0), {}},
        {"spring, Los Angeles", localRange(2025, 3, 8, 22, 0, 4, 0, 1),
         {u"2025-03-08 22:00-23:59:59.999"_s, u"2025-03-09 00:00-04:00"_s}},
        {"spring, Berlin", localRange(2025, 3, 29, 22, 0, 4, 0, 1),
         {u"2025-03-29 22:00-23:59:59.999"_s, u"2025-03-30 00:00-04:00"_s}},
        {"autumn, Berlin", localRange(2025, 10, 25, 22, 0, 4, 0, 1),
         {u"2025-10-25 22:00-23:59:59.999"_s, u"2025-10-26 00:00-04:00"_s}},
        {"autumn, Los Angeles, three days", localRange(2025, 11, 1, 22, 0, 4, 0, 2),
         {u"2025-11-01 22:00-23:59:59.999"_s, u"2025-11-02 00:00-23:59:59.999"_s, u"2025-11-03 00:00-04:00"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<CalendarEntry> parts = Finder::splitEntriesAcrossDays({CalendarEntry{therapistBlocked, c.range, 4, std::nullopt}});
        QStringList texts;
        for (const CalendarEntry& part : parts) {
            texts << span(part.range);
            EXPECT_EQ(part.therapist, 4);
        }
        EXPECT_EQ(texts, c.parts);
    }
}

TEST(AppointmentFinderTz, FirstFitPerDay)
{
    const DateTimeRange week{DateTime::local(2025, 3, 24), DateTime::local(2025, 3, 28, 23, 59)};
    // One day passes. On the 25th the 20 minutes at 08:00 are too short for 30, so 09:00 is taken;
    // the 26th has an appointment and the 27th a confirmed slot, which rule out the whole day
    // although they lie far from the free time; the 28th offers 10 minutes and the 24th nothing.
    const QList<DateTimeRange> free{localRange(2025, 3, 25, 9, 0, 10, 0), localRange(2025, 3, 25, 8, 0, 8, 20),
                                    localRange(2025, 3, 26, 8, 0, 9, 0), localRange(2025, 3, 27, 8, 0, 9, 0),
                                    localRange(2025, 3, 28, 8, 0, 8, 10)};
    const std::vector<Appointment> appointments{appointment(1, 7, 2, DateTime::local(2025, 3, 26, 17), 30)};
    const QList<DateTimeRange> confirmed{localRange(2025, 3, 27, 18, 0, 18, 30)};
    const QList<DateTime> starts = Finder::findFirstDateTimeRangesOnValidDays(30, confirmed, appointments, free, week);
    EXPECT_EQ(starts, QList<DateTime>{DateTime::local(2025, 3, 25, 9)});
    EXPECT_TRUE(Finder::findFirstDateTimeRangesOnValidDays(std::nullopt, {}, {}, free, week).isEmpty());
}

TEST(AppointmentFinderTz, WeeklyFrequencyAndSpacing)
{
    // Takes any day of March despite its name: 10:00 to 10:30 on that date, with the 3rd, 10th,
    // 17th, 24th and 31st being Mondays.
    const auto monday = [](int day) { return localRange(2025, 3, day, 10, 0, 10, 30); };
    const QList<DateTimeRange> tuesdayToFriday{monday(25), monday(26), monday(27), monday(28)};
    struct Case {
        const char* name;
        int needed;
        QList<DateTimeRange> taken;
        QList<DateTimeRange> candidates;
        std::optional<int> timesPerWeek;
        int weekInterval;
        QStringList want;
    };
    // With two a week and Monday taken, one place is left; Friday scores 0.7 * 4 + 0.3 = 3.1 and
    // beats Thursday's 2.4. Every second week counts from 3 March, so the 17th and 31st fit and
    // the 10th and 24th do not, also across the clock change on the 30th. With nothing taken, the
    // 10th sets the count and the 17th drops out. Without a weekly limit the first two candidates
    // are taken in order.
    const Case cases[] = {
        {"the best spread: Monday taken, Friday chosen", 5, {monday(24)}, tuesdayToFriday, 2, 1, {u"2025-03-28 10:00-10:30"_s}},
        {"a full week gets nothing", 5, {monday(24), monday(25)}, {monday(27)}, 2, 1, {}},
        {"ties go to the earlier", 5, {}, {monday(25), monday(26)}, 1, 1, {u"2025-03-25 10:00-10:30"_s}},
        {"every second week from the taken week", 5, {monday(3)}, {monday(10), monday(17), monday(24), monday(31)}, 1, 2,
         {u"2025-03-17 10:00-10:30"_s, u"2025-03-31 10:00-10:30"_s}},
        {"without taken weeks the first candidate week sets the rhythm", 5, {},
         {monday(10), monday(17), monday(24)}, 1, 2, {u"2025-03-10 10:00-10:30"_s, u"2025-03-24 10:00-10:30"_s}},
        {"cut to the number needed", 2, {}, {monday(10), monday(17), monday(24)}, 1, 1,
         {u"2025-03-10 10:00-10:30"_s, u"2025-03-17 10:00-10:30"_s}},
        {"no weekly limit", 2, {monday(10)}, {monday(10), monday(11), monday(12)}, std::nullopt, 1,
         {u"2025-03-10 10:00-10:30"_s, u"2025-03-11 10:00-10:30"_s}},
        {"nothing needed", 0, {}, {monday(10)}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans(Finder::filterSuggestionsByFrequency(c.needed, {}, c.taken, c.candidates, c.timesPerWeek, c.weekInterval)),
                  c.want);
    }
    // For two days the score is the gap in days times 0.7 plus 0.3: Monday to Friday is 4 days, so
    // 3.1. A single day scores 1.0, which is why lone candidates tie and the earlier wins.
    EXPECT_DOUBLE_EQ(Finder::calculateSpacingScore({monday(24), monday(28)}), 0.7 * 4 + 0.3);
    EXPECT_DOUBLE_EQ(Finder::calculateSpacingScore({monday(24), monday(27)}), 0.7 * 3 + 0.3);
    EXPECT_DOUBLE_EQ(Finder::calculateSpacingScore({monday(24)}), 1.0);
}

TEST(AppointmentFinder, RangeAlgebra)
{
    const auto r = [](int fromHour, int toHour) { return localRange(2025, 3, 25, fromHour, 0, toHour, 0); };
    // The input is unsorted. 08:00-10:00 and 10:00-11:00 merely touch and still become one;
    // 12:00-14:00 and 13:00-15:00 overlap and give 12:00-15:00.
    EXPECT_EQ(spans(Finder::mergeOverlappingRanges({r(12, 14), r(8, 10), r(10, 11), r(13, 15)})),
              (QStringList{u"2025-03-25 08:00-11:00"_s, u"2025-03-25 12:00-15:00"_s}));
    // The cut from 15:00 to 17:00 reaches past the range; what lies beyond 16:00 is ignored and
    // the last piece ends at 15:00.
    EXPECT_EQ(spans(Finder::cutOutRanges({r(8, 16)}, {r(9, 10), r(12, 13), r(15, 17)})),
              (QStringList{u"2025-03-25 08:00-09:00"_s, u"2025-03-25 10:00-12:00"_s, u"2025-03-25 13:00-15:00"_s}));
    EXPECT_EQ(spans(Finder::cutOutRanges({r(8, 10)}, {r(10, 11)})), QStringList{u"2025-03-25 08:00-10:00"_s});
    // A shared border is no overlap, though merging joins such ranges, so this check cannot serve
    // as the condition for a merge.
    EXPECT_FALSE(Finder::rangesOverlap(r(8, 10), r(10, 11)));
    EXPECT_TRUE(Finder::rangesOverlap(r(8, 10), r(9, 11)));
    EXPECT_TRUE(Finder::mergeOverlappingRanges({}).isEmpty());
}
