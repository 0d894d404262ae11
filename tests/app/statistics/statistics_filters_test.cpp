/*
 * Checks how statistics rows are sorted out, narrowed and labelled before charts use them. Raw
 * rows are first split into lists without blockers and deleted entries; the range, gender and age
 * filters then work on references taken from a book of appointments, and the chart filters combine
 * them. Results are compared as id lists, so both the selection and its order count. The current
 * time is passed in as a fixed value, which keeps ages and windows independent of the day the
 * tests run.
 */
#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "app/data/statistics/statistics_filters.h"
#include "tests/app/statistics/statistics_rows.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics;
using namespace statistics_test;

TEST(StatisticsMoney, FormatsEuroWithGroupsAndSign)
{
    struct Case { qint64 cents; QString want; };
    // The sign has to be handled apart from the euro part: -5 / 100 is 0 in integer division,
    // which would lose the minus. The smallest qint64 has no positive counterpart in the same
    // type, so simply negating it would overflow.
    const Case cases[] = {
        {0, u"0,00 €"_s},
        {99, u"0,99 €"_s},
        {100, u"1,00 €"_s},
        {100000, u"1.000,00 €"_s},
        {99999, u"999,99 €"_s},
        {123456789, u"1.234.567,89 €"_s},
        {-5, u"-0,05 €"_s},
        {-123456, u"-1.234,56 €"_s},
        {std::numeric_limits<qint64>::min(), u"-92.233.720.368.547.758,08 €"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(formatEuro(c.cents), c.want);
    }
}

// The age texts follow the bounds that isAgeInSelectedGroup applies, not the enumerator names:
// age0to5 reads "0-4" because 5 belongs to the next group, whereas age75to85 includes 85 and says
// so.
TEST(StatisticsLabels, NameEveryChoice)
{
    EXPECT_EQ(label(StatisticsTimeRange::all), u"Alle"_s);
    EXPECT_EQ(label(StatisticsTimeRange::last30Days), u"Letzte 30 Tage"_s);
    EXPECT_EQ(label(StatisticsTimeRange::last12Months), u"Letzte 12 Monate"_s);
    EXPECT_EQ(label(StatisticsGender::female), u"Weiblich"_s);
    EXPECT_EQ(label(StatisticsGender::diverse), u"Divers"_s);
    EXPECT_EQ(label(StatisticsAgeGroup::age0to5), u"0-4"_s);
    EXPECT_EQ(label(StatisticsAgeGroup::age75to85), u"75-85"_s);
    EXPECT_EQ(label(StatisticsAgeGroup::age86plus), u"86+"_s);
    EXPECT_EQ(label(FinanceTimeRange::months3), u"Letzte 3 Monate"_s);
    EXPECT_EQ(label(FinanceTimeRange::months24), u"Letzte 24 Monate"_s);
}

TEST(StatisticsGenderText, NormalisesGermanAndEnglishWords)
{
    struct Case { std::optional<QString> text; std::optional<StatisticsGender> want; };
    // Surrounding spaces and letter case do not matter, but the whole word must match: the
    // abbreviation "w" gives no gender instead of a guess.
    const Case cases[] = {
        {u" Weiblich "_s, StatisticsGender::female},
        {u"frau"_s, StatisticsGender::female},
        {u"FEMALE"_s, StatisticsGender::female},
        {u"männlich"_s, StatisticsGender::male},
        {u"Mann"_s, StatisticsGender::male},
        {u"divers"_s, StatisticsGender::diverse},
        {u"diverse"_s, StatisticsGender::diverse},
        {u"w"_s, std::nullopt},
        {u""_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(normalizeGender(c.text), c.want);
    }
}

TEST(StatisticsAges, GroupBoundsIncludeOnlyTheOldestUpperBounds)
{
    struct Case { int age; StatisticsAgeGroup group; bool want; };
    // Neighbouring groups share a number in their names, so the upper bound is exclusive to keep a
    // person out of two groups: 75 counts in age75to85 and not in age65to75. The two oldest groups
    // include their upper bounds, 85 and 120. An age of 121 therefore fits no bounded group here
    // and is found only through the choice "all".
    const Case cases[] = {
        {85, StatisticsAgeGroup::age75to85, true},
        {75, StatisticsAgeGroup::age75to85, true},
        {75, StatisticsAgeGroup::age65to75, false},
        {74, StatisticsAgeGroup::age65to75, true},
        {4, StatisticsAgeGroup::age0to5, true},
        {5, StatisticsAgeGroup::age0to5, false},
        {86, StatisticsAgeGroup::age86plus, true},
        {120, StatisticsAgeGroup::age86plus, true},
        {121, StatisticsAgeGroup::age86plus, false},
        {121, StatisticsAgeGroup::all, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_EQ(isAgeInSelectedGroup(c.age, c.group), c.want);
    }
    // No selected group means no restriction, even for an age beyond the last bound.
    EXPECT_TRUE(isAgeInSelectedGroup(200, std::nullopt));
}

TEST(StatisticsAgesTz, CountsBirthdaysOnTheirDay)
{
    // The month and day decide, not the difference of the years alone: on 31 May 2025 someone born
    // on 1 June 1980 is still 44, although 2025 - 1980 is 45.
    const DateTime now = DateTime::local(2025, 5, 31, 15);
    struct Case { const char* name; DateTime birth; int want; };
    const Case cases[] = {
        {"birthday today", DateTime::local(1980, 5, 31), 45},
        {"birthday tomorrow", DateTime::local(1980, 6, 1), 44},
        {"birthday earlier this month", DateTime::local(1980, 5, 1), 45},
        {"born later in the year", DateTime::local(1980, 12, 24), 44},
        {"leap day", DateTime::local(2000, 2, 29), 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calculateAgeInYears(c.birth, now), c.want);
    }
}

TEST(StatisticsWindowsTz, StartAtTheirDayOrThirtyTimesTwentyFourHours)
{
    struct Case { const char* name; DateTime now; StatisticsTimeRange range; std::optional<DateTime> want; };
    // Month windows count calendar months back and begin at local midnight, so the time of day in
    // now is dropped. A day the target month lacks is clamped to its last one: 31 May minus three
    // months gives 28 February, or the 29th in 2024.
    const Case cases[] = {
        {"three months, day clamped to February", DateTime::local(2025, 5, 31, 15), StatisticsTimeRange::last3Months,
         DateTime::local(2025, 2, 28)},
        {"three months in a leap year", DateTime::local(2024, 5, 31, 15), StatisticsTimeRange::last3Months,
         DateTime::local(2024, 2, 29)},
        {"six months over a clock change", DateTime::local(2025, 4, 15, 9), StatisticsTimeRange::last6Months,
         DateTime::local(2024, 10, 15)},
        {"twelve months", DateTime::local(2025, 3, 1, 0, 30), StatisticsTimeRange::last12Months,
         DateTime::local(2024, 3, 1)},
        {"all has no window", DateTime::local(2025, 5, 31, 15), StatisticsTimeRange::all, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timeRangeStart(c.range, c.now), c.want);
    }
    // Thirty days are 30 × 24 hours, also across a clock change.
    const DateTime now = DateTime::local(2025, 5, 31, 15);
    // Unlike the month windows, this one keeps the time of day: it starts 720 hours before now,
    // not at midnight.
    EXPECT_TRUE(timeRangeStart(StatisticsTimeRange::last30Days, now)->isAtSameMomentAs(
        now.subtract(std::chrono::hours(720))));
    // Thirty days back is 11 March. Where clocks go forward in between, 720 real hours end at
    // 11:00 local time rather than 12:00, so subtracting calendar days would miss by an hour.
    // Comparing microseconds makes that visible.
    const DateTime afterChange = DateTime::local(2025, 4, 10, 12);
    EXPECT_EQ(timeRangeStart(StatisticsTimeRange::last30Days, afterChange)->microsecondsSinceEpoch(),
              afterChange.microsecondsSinceEpoch() - 720LL * 3'600'000'000LL);
}

TEST(StatisticsLists, KeepNoShowsAndDropBlockersAndDeletedPatients)
{
    const DateTime start = DateTime::local(2025, 5, 1, 10);
    const DateTime end = start.add(std::chrono::minutes(30));
    Patient gone = patient(9);
    gone.deleted = true;
    std::vector<AppointmentWithDetails> rows = {
        appointment(1, start, end, u"didNotShowUp"_s),
        appointment(2, start, end, u"canceledLate"_s),
        appointment(3, start, end),
        appointment(4, start, end, u"planned"_s, gone),
        appointment(5, start, end, u"canceledByOffice"_s),
        appointment(6, start, end),
    };
    // Indices are one below the ids: this marks appointment 3 as a blocker, and the next line
    // marks appointment 6 as deleted.
    rows[2].appointment.blocker = true;
    rows[5].appointment.deleted = true;
    const AppointmentLists lists = splitAppointments(rows);
    // A no-show still counts as active, while both kinds of cancellation stay only in the full
    // list. Appointment 4 is missing from both because its patient is deleted.
    EXPECT_EQ(idsOf(lists.active), (std::vector<qint64>{1}));
    EXPECT_EQ(idsOf(lists.all), (std::vector<qint64>{1, 2, 5}));
}

TEST(StatisticsFiltersTz, NarrowByRangeGenderAndAge)
{
    const DateTime now = DateTime::local(2025, 5, 31, 15);
    const auto at = [](int month, int day) { return DateTime::local(2025, month, day, 10); };
    AppointmentBook book;
    // On the fixed day patient 1 is 35, patient 2 is 74 until tomorrow, patient 3 has no birth
    // date and patient 4 turns 85. Start and end are equal, so the expected ranges do not depend
    // on which of them is compared.
    book.add(appointment(1, at(1, 10), at(1, 10), u"planned"_s, patient(1, u" Weiblich "_s, DateTime::local(1990, 1, 1))))
        .add(appointment(2, at(5, 20), at(5, 20), u"planned"_s, patient(2, u"mann"_s, DateTime::local(1950, 6, 1))))
        .add(appointment(3, at(7, 1), at(7, 1), u"planned"_s, patient(3, u"unbekannt"_s)))
        .add(appointment(4, at(5, 2), at(5, 2), u"planned"_s, patient(4, u"frau"_s, DateTime::local(1940, 5, 31))));
    const AppointmentRefs all = book.refs();

    // The window opens on 1 May at 15:00 and has no upper end, so the appointment on 2 May is just
    // inside and the one in July is kept.
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedTimeRange(all, StatisticsTimeRange::last30Days, now)),
              (std::vector<qint64>{2, 3, 4})) << "future appointments stay in";
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedTimeRange(all, std::nullopt, now)), (std::vector<qint64>{1, 2, 3, 4}));
    // The stored text is normalised before comparing, so " Weiblich " and "frau" both match. The
    // unknown word of patient 3 matches no gender but passes when the choice is "all".
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedGender(all, StatisticsGender::female)), (std::vector<qint64>{1, 4}));
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedGender(all, StatisticsGender::all)), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedAgeGroup(all, StatisticsAgeGroup::age75to85, now)),
              (std::vector<qint64>{4})) << "74 the day before the birthday stays out, 85 today is in, no birth date drops out";
    EXPECT_EQ(idsOf(filterAppointmentsBySelectedAgeGroup(all, StatisticsAgeGroup::all, now)),
              (std::vector<qint64>{1, 2, 3, 4}));

    // The range starts on 28 February and drops appointment 1. Of the rest, nobody is known to be
    // between 25 and 35, so the gender chart is empty whatever the gender filter does. The age
    // chart still applies range and gender, which leaves appointment 4.
    const StatisticsFilters filters{StatisticsTimeRange::last3Months, StatisticsGender::female,
                                    StatisticsAgeGroup::age25to35};
    EXPECT_TRUE(filterAppointmentsForGenderChart(all, filters, now).empty());
    EXPECT_EQ(idsOf(filterAppointmentsForAgeChart(all, filters, now)), (std::vector<qint64>{4}))
        << "the age chart ignores the age group";
}

TEST(StatisticsPainAreas, CollectEachDrawingOnce)
{
    const DateTime start = DateTime::local(2025, 5, 1, 10);
    AppointmentBook book;
    // The area's patient gets the appointment's id, so the result shows which of several
    // appointments with the same drawing supplied it.
    auto withArea = [&](qint64 id, std::optional<qint64> areaId) {
        auto entry = appointment(id, start, start);
        PainArea area;
        area.id = areaId;
        area.patientId = id;
        entry.painArea = area;
        return entry;
    };
    book.add(withArea(1, 7)).add(withArea(2, 7)).add(appointment(3, start, start)).add(withArea(4, std::nullopt))
        .add(withArea(5, std::nullopt)).add(withArea(6, 8));
    const std::vector<PainArea> areas = filteredPainAreas(book.refs());
    std::vector<qint64> owners;
    for (const auto& area : areas)
        owners.push_back(area.patientId);
    // Drawing 7 is kept from its first appointment and dropped from the second. Areas without an
    // id cannot be recognised as the same, so 4 and 5 both stay; appointment 3 has no area and
    // adds nothing.
    EXPECT_EQ(owners, (std::vector<qint64>{1, 4, 5, 6}));
}
