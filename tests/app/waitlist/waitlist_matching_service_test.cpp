/*
 * Exercises the waitlist matching service on a fake clock, from single limits up to its live
 * stream. The table and random tests pass a Practice straight to match() and require
 * matchUnindexed() to return the same set. The findFirstMatch() and stream tests fill the subjects
 * of a MatchingWorld instead and let its fake scheduler run before they look at results. Dates
 * hang together: the clock stands on Monday 02.03.2026 unless a test sets another time, so
 * changing it or the entry defaults moves which days are searched.
 */
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "tests/app/waitlist/waitlist_matching_world.h"
#include "tests/support/fake_time.h"

using namespace waitlist_test;
using namespace std::chrono_literals;
using scheduling_test::at;

namespace {

// Monday 02.03.2026, 08:30: offset 0 is a Monday, offset 1 a Tuesday (03.03.). Entries stay two days
// unless a case says otherwise.
const DateTime kTuesday = DateTime::local(2026, 3, 3);

// Arguments of one search, preset so that slots exist: therapist 1 works 08:00 to 18:00 every day
// with nothing booked, and no patient row asks for a gender. A case adds its entries and changes
// what it is about.
struct Practice {
    std::vector<WaitlistEntry> entries;
    std::vector<TherapistWithDetails> therapists{fullTimeTherapist(1)};
    std::vector<AppointmentWithDetails> appointments;
    std::optional<Office> office = Office{};
    std::vector<PatientWithDetails> patients;
};

// Leaves only [from, to) of the therapist's Tuesday free (08:00–18:00 otherwise booked).
void onlyFreeOnTuesday(Practice& p, TimeOfDay from, TimeOfDay to)
{
    // For 10:00 to 10:45 these are 600 and 645, so the first booking lasts 120 minutes from 08:00
    // and the second 435 minutes from 10:45. The gap must not begin before 08:00 or end after
    // 18:00, or a length turns negative.
    const int fromMinute = from.minutesSinceMidnight();
    const int toMinute = to.minutesSinceMidnight();
    p.appointments.push_back(booked(1, kTuesday.add(8h), fromMinute - 8 * 60));
    p.appointments.push_back(booked(1, kTuesday.add(std::chrono::minutes(toMinute)), 18 * 60 - toMinute));
}

} // namespace

TEST(WaitlistMatching, DecidesWhichEntriesHaveAFreeSlot)
{
    struct Case {
        const char* name;
        std::function<void(Practice&)> build;
        bool matched;
    };
    const Case cases[] = {
        {"a gap exactly as long as the appointment",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s, 45)};
             onlyFreeOnTuesday(p, at(10), at(10, 45));
         },
         true},
        {"a gap one minute shorter",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s, 45)};
             onlyFreeOnTuesday(p, at(10), at(10, 44));
         },
         false},
        {"today at 08:30 a window 08:00-09:00 fits 30 minutes",
         [](Practice& p) { p.entries = {entry(1, u"Montag 8-9"_s, 30)}; }, true},
        {"today at 08:30 a window 08:00-09:00 does not fit 45 minutes",
         [](Practice& p) { p.entries = {entry(1, u"Montag 8-9"_s, 45)}; }, false},
        {"no appointment length searches 30 minutes",
         [](Practice& p) {
             // nullopt is written out because leaving the argument away would give the default of
             // 30 minutes in entry(), and the fallback for a missing length would go untested.
             p.entries = {entry(1, u"Dienstag"_s, std::nullopt)};
             onlyFreeOnTuesday(p, at(10), at(10, 30));
         },
         true},
        {"no appointment length does not fit 29 minutes",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s, std::nullopt)};
             onlyFreeOnTuesday(p, at(10), at(10, 29));
         },
         false},
        {"created 5 days ago for 7 days: tomorrow is searched",
         [](Practice& p) { p.entries = {entry(1, u"Dienstag"_s, 30, DateTime::local(2026, 2, 25, 9), 7)}; }, true},
        {"created 5 days ago for 7 days: the day after tomorrow is not",
         [](Practice& p) { p.entries = {entry(1, u"Mittwoch"_s, 30, DateTime::local(2026, 2, 25, 9), 7)}; }, false},
        {"expired yesterday",
         [](Practice& p) { p.entries = {entry(1, u"immer"_s, 30, DateTime::local(2026, 2, 23, 9), 7)}; }, false},
        {"deleted", [](Practice& p) {
             p.entries = {entry(1, u"immer"_s)};
             p.entries[0].deleted = true;
         }, false},
        {"text that reads as nothing", [](Practice& p) { p.entries = {entry(1, u"irgendwann mal"_s)}; }, false},
        {"the only preferred therapist is inactive",
         [](Practice& p) {
             p.entries = {entry(1, u"immer"_s)};
             // Therapist 1 stays active and free, so the expected false shows that a preferred
             // therapist is not replaced by another one.
             p.entries[0].preferredTherapistId = 2;
             p.therapists.push_back(fullTimeTherapist(2));
             p.therapists.back().therapist.active = false;
         },
         false},
        // Sunday 08.03.2026 is a holiday in Berlin, not in Bavaria.
        {"a holiday of the practice's state is skipped",
         [](Practice& p) {
             // The creation day counts as the first day, so 7 days from 02.03. end on Sunday
             // 08.03. With 6 the Sunday would be out of reach and the row would pass without
             // testing the holiday.
             p.entries = {entry(1, u"Sonntag"_s, 30, DateTime::local(2026, 3, 2, 7), 7)};
             p.office->zip = u"10115"_s;
         },
         false},
        {"the same Sunday in another state",
         [](Practice& p) {
             p.entries = {entry(1, u"Sonntag"_s, 30, DateTime::local(2026, 3, 2, 7), 7)};
             // Only the zip code differs from the row above. The match here proves that the
             // therapist works on Sundays, so the other row fails because of the holiday and not
             // for lack of hours.
             p.office->zip = u"80331"_s;
         },
         true},
        {"\"female\" accepts a therapist without gender",
         [](Practice& p) {
             p.entries = {entry(1, u"immer"_s)};
             // The id has to be 101, the patient that entry() assigns to entry 1.
             p.patients = {patient(101, u"female"_s)};
         },
         true},
        {"\"female\" rejects \"male\"",
         [](Practice& p) {
             p.entries = {entry(1, u"immer"_s)};
             p.patients = {patient(101, u"female"_s)};
             p.therapists[0].therapist.gender = u"male"_s;
         },
         false},
        {"a cancelled appointment frees its time",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s)};
             // 600 minutes from 08:00 fill the whole working day, so if a single one of the three
             // statuses still blocked, Tuesday would have no gap.
             for (const char* status : {"canceledByOffice", "canceledByPatient", "canceledLate"})
                 p.appointments.push_back(booked(1, kTuesday.add(8h), 600, status));
         },
         true},
        {"a requested appointment blocks",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s)};
             p.appointments.push_back(booked(1, kTuesday.add(8h), 600, "requested"));
         },
         false},
        {"another therapist's appointment does not block",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s)};
             p.appointments.push_back(booked(2, kTuesday.add(8h), 600));
         },
         true},
        {"a meeting on weekday 2 blocks Wednesday",
         [](Practice& p) {
             // Three days instead of the default two, since Wednesday 04.03. is the third day
             // counted from 02.03.; otherwise the row would be false even without the meeting.
             p.entries = {entry(1, u"Mittwoch"_s, 30, DateTime::local(2026, 3, 2, 7), 3)};
             // Meetings count weekdays from 0 for Monday, so 2 is Wednesday, unlike
             // DateTime::weekday(), which gives 1 for Monday.
             p.therapists[0].meetings.push_back(scheduling_test::meeting(2, at(8), at(18)));
         },
         false},
        {"a meeting on weekday 2 leaves Tuesday free",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s)};
             // If weekdays were read with Monday as 1, this meeting would fall on Tuesday and the
             // row would fail.
             p.therapists[0].meetings.push_back(scheduling_test::meeting(2, at(8), at(18)));
         },
         true},
        {"a whole-day absence blocks",
         [](Practice& p) {
             p.entries = {entry(1, u"Dienstag"_s)};
             // Start and end are the same midnight, so the end day has to count in full and not as
             // a span of zero length.
             p.therapists[0].absences.push_back(scheduling_test::absence(kTuesday, kTuesday));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchingWorld world;
        Practice p;
        c.build(p);
        const std::set<qint64> ids = world.service.match(p.entries, p.therapists, p.appointments, p.office, p.patients);
        EXPECT_EQ(ids.contains(1), c.matched);
        // Compares whole sets, so a difference between the two searches shows up even where no
        // match is expected.
        EXPECT_EQ(world.service.matchUnindexed(p.entries, p.therapists, p.appointments, p.office, p.patients), ids);
    }
}

TEST(WaitlistMatching, FirstMatchTakesTheEarliestStartAndTheFirstListedOnTies)
{
    struct Case {
        const char* name;
        std::function<void(Practice&)> build;
        std::optional<WaitlistMatch> want;
    };
    // Every row searches for the same entry, Tuesday for 30 minutes. The gap from 10:07 must be
    // used as it is, without rounding the start to a quarter of an hour.
    const Case cases[] = {
        {"a gap from 10:07 starts at 10:07",
         [](Practice& p) { onlyFreeOnTuesday(p, at(10, 7), at(11)); },
         WaitlistMatch{1, kTuesday.add(10h + 7min), 30}},
        {"two therapists free at the same time: the first listed",
         [](Practice& p) {
             // The higher id is listed first, so the expected 2 has to come from the list order;
             // with 1 before 2, picking the lowest id would pass too.
             p.therapists = {fullTimeTherapist(2), fullTimeTherapist(1)};
         },
         WaitlistMatch{2, kTuesday.add(8h), 30}},
        {"an earlier start with the second therapist wins",
         [](Practice& p) {
             p.therapists.push_back(fullTimeTherapist(2));
             // Therapist 1 is busy until 10:00 and therapist 2 until 09:00, so the search must
             // compare starts across therapists and not stop at the first one with a gap.
             p.appointments.push_back(booked(1, kTuesday.add(8h), 120));
             p.appointments.push_back(booked(2, kTuesday.add(8h), 60));
         },
         WaitlistMatch{2, kTuesday.add(9h), 30}},
        {"no slot", [](Practice& p) { p.therapists[0].therapist.active = false; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchingWorld world;
        Practice p;
        c.build(p);
        world.therapists.add(p.therapists);
        world.appointments.add(p.appointments);
        world.patients.add(p.patients);
        // findFirstMatch() gets the practice row from the getOffice coroutine, which returns
        // officeRow; the office subject stays unfilled here.
        world.officeRow = p.office;
        const auto found = lumrik::test::runOnFakeTime(world.scheduler,
                                                       world.service.findFirstMatch(entry(1, u"Dienstag"_s)));
        EXPECT_EQ(found, c.want);
    }
}

TEST(WaitlistMatching, IndexedAndUnindexedAgreeOnRandomPractices)
{
    // The fixed seed lets a failing practice be repeated by its number in the trace. The standard
    // lays down the sequence of mt19937 but not that of uniform_int_distribution, so another
    // standard library may draw other practices.
    std::mt19937 random(20260302);
    auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    const QStringList texts{u"Montag"_s, u"Dienstag 10-12"_s, u"Mo und Mi ab 15 Uhr"_s, u"immer vormittags"_s,
                            u"Fr -"_s, u"nach 16"_s, u"Do 8.30-9"_s, u"Wochenende"_s, u"nichts"_s};
    const char* statuses[] = {"planned", "requested", "canceledByOffice", "completed"};
    int matchedSomewhere = 0;
    for (int practice = 0; practice < 200; ++practice) {
        SCOPED_TRACE(practice);
        // Any minute from 06:00 to 19:59, so that the current time can fall before, within or
        // after today's working hours.
        MatchingWorld world(DateTime::local(2026, 3, 2, pick(6, 19), pick(0, 59)));
        Practice p;
        p.therapists.clear();
        const int therapistCount = pick(1, 4);
        for (int t = 1; t <= therapistCount; ++t) {
            TherapistWithDetails therapist = scheduling_test::therapist(t);
            for (int weekday = 0; weekday < 7; ++weekday) {
                // On average two weekdays in three get hours. A start from 7 to 12 plus 2 to 8
                // hours ends at 20:00 at the latest, so a shift stays within its day.
                if (pick(0, 2) > 0) {
                    const int start = pick(7, 12);
                    therapist.workingHours.push_back(
                        scheduling_test::workingHour(weekday, at(start), at(start + pick(2, 8))));
                }
            }
            if (pick(0, 3) == 0)
                therapist.meetings.push_back(scheduling_test::meeting(pick(0, 6), at(12), at(13)));
            therapist.therapist.active = pick(0, 5) > 0;
            p.therapists.push_back(therapist);
        }
        for (int a = 0; a < pick(0, 120); ++a) {
            // Starts run from 01.03. to 17.03., so some bookings lie on the day before the search
            // begins and some beyond the 14 days an entry can last.
            const DateTime start = DateTime::local(2026, 3, 2 + pick(-1, 15), pick(7, 18), pick(0, 3) * 15);
            p.appointments.push_back(booked(pick(1, therapistCount), start, pick(2, 6) * 10, statuses[pick(0, 3)]));
        }
        for (int e = 1; e <= pick(1, 12); ++e) {
            WaitlistEntry waiting = entry(e, texts[pick(0, int(texts.size()) - 1)], pick(2, 9) * 10,
                                          DateTime::local(2026, 2, 20 + pick(0, 10), 9), pick(1, 14));
            if (pick(0, 4) == 0)
                waiting.preferredTherapistId = pick(1, therapistCount);
            p.entries.push_back(waiting);
        }
        const auto indexed = world.service.match(p.entries, p.therapists, p.appointments, p.office, p.patients);
        EXPECT_EQ(indexed, world.service.matchUnindexed(p.entries, p.therapists, p.appointments, p.office, p.patients));
        matchedSomewhere += indexed.empty() ? 0 : 1;
    }
    // The random practices must exercise both outcomes.
    EXPECT_GT(matchedSomewhere, 20);
    EXPECT_LT(matchedSomewhere, 200);
}

TEST(WaitlistMatchingStream, SharesOneStreamThatWaitsForAllFiveSources)
{
    MatchingWorld world;
    const Stream<std::set<qint64>> stream = world.service.observeMatchedEntryIds();
    EXPECT_TRUE(world.service.observeMatchedEntryIds() == stream);

    std::vector<std::set<qint64>> seen;
    Subscription first = stream.listen([&seen](const std::set<qint64>& ids) { seen.push_back(ids); });
    world.entries.add({entry(1, u"immer"_s), entry(2, u"nichts"_s)});
    world.therapists.add({fullTimeTherapist(1)});
    // An empty list is still a value and counts as this source having delivered. After the
    // patients, the office is the one source left to wait for.
    world.appointments.add({});
    world.patients.add({});
    world.settle();
    EXPECT_TRUE(seen.empty());

    world.office.add(Office{});
    world.settle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::set<qint64>{1}));

    // A late subscriber starts with the latest set.
    world.entries.add({entry(1, u"nichts"_s), entry(2, u"immer"_s)});
    // Settled before the second listener joins, so {2} is already the latest set; that listener
    // must get it alone, without {1} before it.
    world.settle();
    std::vector<std::set<qint64>> late;
    Subscription second = stream.listen([&late](const std::set<qint64>& ids) { late.push_back(ids); });
    world.settle();
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0], (std::set<qint64>{2}));
}

TEST(WaitlistMatchingStream, PassesSourceErrorsOnAndCoalescesABurstIntoOneRecomputation)
{
    MatchingWorld world;
    int values = 0;
    int errors = 0;
    Subscription subscription = world.service.observeMatchedEntryIds().listen(
        [&values](const std::set<qint64>&) { ++values; }, [&errors](std::exception_ptr) { ++errors; });
    world.entries.add({entry(1, u"immer"_s)});
    world.therapists.add({fullTimeTherapist(1)});
    world.appointments.add({});
    world.patients.add({});
    world.office.add(Office{});
    world.settle();
    ASSERT_EQ(values, 1);

    // Nothing settles between the writes, so all 100 are pending at once. The bookings differ in
    // length, 1 to 100 minutes, so the single recomputation cannot come from equal values being
    // dropped.
    for (int write = 0; write < 100; ++write)
        world.appointments.add({booked(1, kTuesday.add(8h), write + 1)});
    world.settle();
    // The matched set is still {1}, since today stays free, yet it is delivered again: an
    // unchanged result is not held back.
    EXPECT_EQ(values, 2);

    world.patients.addError(std::make_exception_ptr(StateError(u"Netzwerk"_s)));
    world.settle();
    EXPECT_EQ(errors, 1);
}

TEST(WaitlistMatchingStream, ASubscriberThatOutlivesTheServiceGetsNothingMore)
{
    MatchingWorld world;
    // A separate service on the world's sources, because world.service lives as long as the world
    // and could not be destroyed in the middle of the test.
    auto service = std::make_unique<WaitlistMatchingService>(
        WaitlistMatchingService::Dependencies{.entries = world.entries,
                                              .therapists = world.therapists,
                                              .appointments = world.appointments,
                                              .office = world.office,
                                              .patients = world.patients,
                                              .getOffice = [&world]() -> QCoro::Task<std::optional<Office>> {
                                                  co_return world.officeRow;
                                              },
                                              .holidays = std::make_shared<HolidayServiceImpl>()},
        world.clock, world.scheduler);
    int values = 0;
    Subscription subscription =
        service->observeMatchedEntryIds().listen([&values](const std::set<qint64>&) { ++values; });
    world.entries.add({entry(1, u"immer"_s)});
    world.therapists.add({fullTimeTherapist(1)});
    world.appointments.add({});
    world.patients.add({});
    world.office.add(Office{});
    world.settle();
    ASSERT_EQ(values, 1);

    // A change arrives and, before its recomputation runs, the service goes; then more changes arrive.
    world.patients.add({});
    service.reset();
    world.settle();
    // The subjects belong to the world and live on, so this change would reach a destroyed service
    // if its subscriptions had not ended with it.
    world.appointments.add({booked(1, kTuesday.add(8h), 1)});
    world.settle();
    EXPECT_EQ(values, 1);
}

// The day loop steps calendar days: across the end of summer time (26.10.2025 in Europe, 02.11.2025 in
// America) the next Monday keeps its weekday and its wall-clock slot in every zone.
TEST(WaitlistMatchingTz, StepsCalendarDaysAcrossClockChanges)
{
    // Both are the day before a clock change, so in zones that change then the search crosses a
    // Sunday of 25 hours. Two steps of 24 hours from Saturday's midnight would end on Sunday at
    // 23:00.
    for (const DateTime& saturday : {DateTime::local(2025, 10, 25, 12), DateTime::local(2025, 11, 1, 12)}) {
        SCOPED_TRACE(saturday.toString().toStdString());
        MatchingWorld world(saturday);
        world.therapists.add({fullTimeTherapist(1)});
        world.appointments.add({});
        world.patients.add({});
        world.officeRow = Office{};
        const auto found = lumrik::test::runOnFakeTime(world.scheduler,
                                                       world.service.findFirstMatch(entry(1, u"Montag 10-11"_s, 30, saturday, 14)));
        ASSERT_TRUE(found.has_value());
        const DateTime monday = saturday.dateOnly().addCalendarDays(2);
        // Built from date and hour, this is 10:00 on the wall in the zone the test runs in. Adding
        // 58 hours to Saturday's midnight would give 09:00 where the clocks went back.
        EXPECT_EQ(found->start, DateTime::local(monday.year(), monday.month(), monday.day(), 10));
        EXPECT_EQ(found->start.weekday(), 1);
    }
}
