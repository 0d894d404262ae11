/*
 * Pins down the rules behind the appointment planner as direct calls with fixed inputs and
 * expected results: durations, remaining amounts, therapist choice, slots of a series, calendar
 * hours, rows to store and prices. Small builders make therapists, treatments, prescriptions and
 * slots with defaults, so a case spells out just the values that matter to it. Many tests walk a
 * table of cases and put the case into the failure message. Lists are often reduced to ids or text
 * spans before comparing, so one assertion covers both content and order. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/appointments/planner/planner_rules.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace scheduling_test;

namespace {

// The defaults describe an active female physiotherapist, so a case names just the trait that
// should rule someone in or out. An id is set here too; tests that need a therapist without one
// reset it afterwards.
Therapist person(qint64 id, const char* roles = "physiotherapist", const char* gender = "female", bool active = true)
{
    Therapist t = therapist(id, roles).therapist;
    t.gender = QString::fromLatin1(gender);
    t.active = active;
    return t;
}

// Sets no prices, which lets the price cases at the end fill in exactly the ones they are about.
Treatment treatment(qint64 id, qint64 minutes)
{
    Treatment t;
    t.id = id;
    t.name = u"B"_s + QString::number(id);
    t.duration = minutes;
    return t;
}

// Passing std::nullopt as type means a prescription without a therapy type, while leaving the
// argument out gives physiotherapie. No appointments are attached, so all of the number is still
// open until a test adds some.
PrescriptionWithDetails prescription(qint64 id, std::optional<QString> type = u"physiotherapie"_s,
                                     std::optional<qint64> number = 10)
{
    PrescriptionWithDetails p;
    p.prescription.id = id;
    p.prescription.therapyType = std::move(type);
    p.prescription.numberOfAppointments = number;
    return p;
}

// A missing id shows up as 0, so expected lists use 0 for a prescription without one. The order of
// the input is kept, because several tests assert order through this list.
QList<qint64> ids(const std::vector<PrescriptionWithDetails>& list)
{
    QList<qint64> result;
    for (const auto& p : list)
        result << p.prescription.id.value_or(0);
    return result;
}

QList<qint64> ids(const std::vector<Therapist>& list)
{
    QList<qint64> result;
    for (const auto& t : list)
        result << t.id.value_or(0);
    return result;
}

// Wednesday 12 March 2025 from hh:mm to hh:mm.
DateTimeRange onMarch12(int hour, int minute, int endHour, int endMinute)
{
    return localRange(2025, 3, 12, hour, minute, endHour, endMinute);
}

// Without the third argument the slot belongs to no prescription, a case that several rules treat
// differently from a slot with one.
PlannerSlot slot(const DateTimeRange& range, const Therapist& t, std::optional<PrescriptionWithDetails> p = std::nullopt)
{
    return PlannerSlot{.range = range, .therapist = t, .prescription = std::move(p)};
}

} // namespace

TEST(PlannerRules, DurationFollowsThePresetOrTheTreatmentsInWholeSlots)
{
    using P = AppointmentDurationPreset;
    // Treatment minutes are summed and rounded up to whole slots: 30 + 20 = 50 becomes 60 with
    // 20-minute slots, while 40 is already a multiple and stays. No treatments, or a sum of 0,
    // still gives one slot. The fixed presets ignore both the treatments and the slot length, so
    // always20Minutes stays 20 even with 30-minute slots.
    const struct {
        P preset;
        std::vector<qint64> minutes;
        int slot;
        int expected;
    } cases[] = {
        {P::basedOnTreatments, {45}, 30, 60},
        {P::basedOnTreatments, {30, 20}, 20, 60},
        {P::basedOnTreatments, {40}, 20, 40},
        {P::basedOnTreatments, {}, 20, 20},
        {P::basedOnTreatments, {0}, 60, 60},
        {P::alwaysHalfHour, {45}, 20, 30},
        {P::alwaysHour, {}, 20, 60},
        {P::always20Minutes, {90}, 30, 20},
    };
    for (const auto& c : cases) {
        std::vector<Treatment> treatments;
        // Ids count up from 1 because the size is read before the new treatment is added.
        for (qint64 m : c.minutes)
            treatments.push_back(treatment(qint64(treatments.size()) + 1, m));
        EXPECT_EQ(resolvePresetDuration(c.preset, treatments, c.slot), c.expected)
            << dbValue(c.preset).toStdString() << " slot " << c.slot;
    }
}

TEST(PlannerRules, AmountIsWhatIsLeftOfThePrescription)
{
    // Planned and completed appointments use up the prescription, cancelled ones do not, even when
    // cancelled late: 10 with planned, completed and canceledLate leaves 8. A remainder of 25
    // comes out as twentyTimes. Nothing left and no number at all both give no amount rather than
    // a zero.
    const struct {
        std::optional<qint64> number;
        std::vector<const char*> statuses;
        std::optional<AppointmentsAmount> expected;
    } cases[] = {
        {10, {"planned", "planned", "canceledByPatient"}, AppointmentsAmount::eightTimes},
        {10, {"planned", "completed", "canceledLate"}, AppointmentsAmount::eightTimes},
        {25, {}, AppointmentsAmount::twentyTimes},
        {2, {"planned", "completed"}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
        {1, {"canceledByOffice"}, AppointmentsAmount::oneTime},
    };
    for (const auto& c : cases) {
        PrescriptionWithDetails p = prescription(1, u"physiotherapie"_s, c.number);
        for (const char* status : c.statuses)
            p.appointments.push_back(appointment(qint64(p.appointments.size()) + 1, 1, 1, DateTime::local(2025, 3, 3), 30, status));
        // A prescription without a number is shown as -1 in the message.
        EXPECT_EQ(remainingAmount(p), c.expected) << c.number.value_or(-1) << " with " << c.statuses.size();
    }
}

TEST(PlannerRules, RememberedFrequencyFallsBackToOnceAWeek)
{
    // The stored name must match exactly: the capital W in WeeklyTwice is enough to lose the
    // match. Unknown names such as monthly and a missing value end at weeklyOnce instead of
    // failing.
    EXPECT_EQ(frequencyFromName(u"weeklyTwice"_s), AppointmentFrequency::weeklyTwice);
    EXPECT_EQ(frequencyFromName(u"everyTwoWeeks"_s), AppointmentFrequency::everyTwoWeeks);
    EXPECT_EQ(frequencyFromName(u"monthly"_s), AppointmentFrequency::weeklyOnce);
    EXPECT_EQ(frequencyFromName(u"WeeklyTwice"_s), AppointmentFrequency::weeklyOnce);
    EXPECT_EQ(frequencyFromName(std::nullopt), AppointmentFrequency::weeklyOnce);
    // The round trip ties the two functions together, so a renamed value has to change in both
    // directions at once.
    for (auto f : {AppointmentFrequency::weeklyThrice, AppointmentFrequency::weeklyFourTimes, AppointmentFrequency::weeklyFiveTimes})
        EXPECT_EQ(frequencyFromName(frequencyName(f)), f);
    // The key is spelled out in full because a changed key would no longer find preferences
    // remembered under the old one.
    EXPECT_EQ(frequencyPreferenceKey(42), u"add_appt_frequency_42"_s);
}

TEST(PlannerRules, ChosenOrderSortsStablyAndPutsUnlistedLast)
{
    // Built with id 0 and then stripped of it, so it has no id at all yet still appears as 0 in
    // the expected list.
    PrescriptionWithDetails withoutId = prescription(0);
    withoutId.prescription.id.reset();
    // Listed ids come first in the listed order, and the rest follow in the order given: 5, 4, 3
    // with order {3} becomes 3, 5, 4, not 3, 4, 5. A prescription without an id counts as unlisted
    // and moves to the end even when it was given first. An id in the order that matches no
    // prescription, like 1 in the last case, adds nothing.
    const struct {
        std::vector<PrescriptionWithDetails> given;
        QList<qint64> order;
        QList<qint64> expected;
    } cases[] = {
        {{prescription(1), prescription(2), prescription(3)}, {}, {1, 2, 3}},
        {{prescription(1), prescription(2), prescription(3)}, {3, 1}, {3, 1, 2}},
        {{prescription(5), prescription(4), prescription(3)}, {3}, {3, 5, 4}},
        {{withoutId, prescription(2), prescription(1)}, {1, 2}, {1, 2, 0}},
        {{prescription(2)}, {1, 2}, {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(applyChosenOrder(c.given, c.order)), c.expected) << c.order.size();
}

TEST(PlannerRules, DefaultPlanPicksWizardThenOwnThenFirstFittingTherapist)
{
    Patient patient;
    patient.id = 7;
    patient.therapistId = 2;
    // Copied from the patient above, then the own therapist is removed so that the gender
    // preference alone decides among those who fit.
    Patient prefersFemale = patient;
    prefersFemale.therapistId.reset();
    prefersFemale.preferredTherapistGender = u"female"_s;

    const Therapist male = person(1, "physiotherapist", "male");
    const Therapist own = person(2);
    // Same id as the own therapist, so the patient's link still matches and the inactive flag is
    // what rules the match out.
    const Therapist inactiveOwn = person(2, "physiotherapist", "female", false);
    const Therapist female = person(3);
    const Therapist sport = person(4, "sport_therapist");

    // The wizard's choice wins even though therapist 3 is not in the full list of that case. Next
    // comes the patient's own therapist, ahead of an earlier entry, provided they are active and
    // fit the therapy type. Otherwise the first one who fits is taken: therapist 1 when own
    // therapist 2 is inactive. If nobody fits, the selection stays empty instead of ignoring the
    // gender preference. Without a therapy type, any role will do, so the sport therapist is
    // accepted.
    const struct {
        const char* name;
        std::vector<Therapist> wizard;
        Patient patient;
        std::vector<Therapist> all;
        std::optional<QString> type;
        QList<qint64> expected;
    } cases[] = {
        {"wizard first", {female}, patient, {male, own}, u"physiotherapie"_s, {3}},
        {"own therapist", {}, patient, {male, own}, u"physiotherapie"_s, {2}},
        {"own inactive", {}, patient, {male, inactiveOwn}, u"physiotherapie"_s, {1}},
        {"own of another type", {}, patient, {male, own, sport}, u"sporttherapie"_s, {4}},
        {"gender preference", {}, prefersFemale, {male, female}, u"physiotherapie"_s, {3}},
        {"nobody fits", {}, prefersFemale, {male}, u"physiotherapie"_s, {}},
        {"no type, any fits", {}, prefersFemale, {sport}, std::nullopt, {4}},
    };
    for (const auto& c : cases) {
        PrescriptionWithDetails p = prescription(9, c.type, 6);
        // 25 + 20 = 45 minutes is exactly three slots of 15, so the duration of 45 expected below
        // needs no rounding up.
        p.treatments = {treatment(1, 25), treatment(2, 20)};
        const FinderPlan plan = defaultPlanFor(p, {.wizardTherapists = c.wizard,
                                                   .patient = c.patient,
                                                   .allTherapists = c.all,
                                                   .frequency = AppointmentFrequency::weeklyTwice,
                                                   .slotLength = 15});
        EXPECT_EQ(ids(plan.selectedTherapists), c.expected) << c.name;
        // The amount, duration, frequency and treatments do not depend on who was chosen, so the
        // same values hold for each case, including the one with no therapist. The amount is six
        // because the prescription has 6 appointments and none are booked.
        EXPECT_EQ(plan.selectedAmount, AppointmentsAmount::sixTimes) << c.name;
        EXPECT_EQ(plan.selectedDuration, 45) << c.name;
        EXPECT_EQ(plan.selectedFrequency, AppointmentFrequency::weeklyTwice) << c.name;
        EXPECT_TRUE(sameTreatments(plan.selectedTreatments, p.treatments)) << c.name;
    }
}

TEST(PlannerRules, OnePlanPerTherapyTypeAndTheRestAsAlternatives)
{
    // Prescriptions 1 and 3 share a type and 2 stands alone, which covers both a type with a
    // choice and one without.
    const std::vector<PrescriptionWithDetails> open{prescription(1), prescription(2, u"sporttherapie"_s), prescription(3)};
    EXPECT_EQ(ids(firstPerTherapyType(open)), (QList<qint64>{1, 2}));
    // Alternatives have the same therapy type as the given prescription and leave that
    // prescription out. This works from either side: 1 offers 3 and 3 offers 1, while 2 has none.
    EXPECT_EQ(ids(alternativePrescriptions(open, open[0])), QList<qint64>{3});
    EXPECT_EQ(ids(alternativePrescriptions(open, open[2])), QList<qint64>{1});
    EXPECT_TRUE(alternativePrescriptions(open, open[1]).empty());
}

TEST(PlannerRules, SelectableTherapistsRespectGenderActivityAndType)
{
    Patient prefersFemale;
    prefersFemale.preferredTherapistGender = u"female"_s;
    // Each of the others fails for one reason when a woman for physiotherapy is wanted: 1 by
    // gender, 3 by being inactive, 4 by role. Without a gender preference 1 comes back, but 3
    // stays out.
    const std::vector<Therapist> all{person(1, "physiotherapist", "male"), person(2), person(3, "physiotherapist", "female", false),
                                     person(4, "sport_therapist")};
    EXPECT_EQ(ids(selectableTherapists(all, prefersFemale, AppointmentType::physiotherapie)), QList<qint64>{2});
    EXPECT_EQ(ids(selectableTherapists(all, Patient{}, AppointmentType::physiotherapie)), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids(selectableTherapists(all, prefersFemale, AppointmentType::sporttherapie)), QList<qint64>{4});
}

TEST(PlannerRules, ColumnPlansNeedTwoPlansWithTherapists)
{
    // The stored therapist 1 and the stored 30 minutes differ from the live values passed later,
    // so the result shows which of the two was used.
    FinderPlan first{.prescription = prescription(1), .selectedTherapists = {person(1)}, .selectedDuration = 30};
    FinderPlan second{.prescription = prescription(2, u"sporttherapie"_s), .selectedTherapists = {person(4), person(5)}};
    FinderPlan empty{.prescription = prescription(3, u"heilpraktiker"_s)};

    // Columns appear from two plans upwards, and a plan without therapists does not count towards
    // the two. A single usable plan therefore gives an empty list, not one column.
    EXPECT_TRUE(columnPlans({first}, 1, {person(1)}, 30).empty());
    EXPECT_TRUE(columnPlans({first, empty}, 1, {person(1)}, 30).empty());
    // The active plan's live choice counts, not its stored copy.
    EXPECT_TRUE(columnPlans({first, second}, 1, {}, 30).empty());

    // Prescription 1 is the active plan here, so its column takes therapists 6 and 7 and 40
    // minutes from the arguments. The other plan keeps its own stored therapists. In both, the
    // first therapist heads the column and the remaining ones are listed as others.
    const std::vector<FinderColumnPlan> columns = columnPlans({first, second}, 1, {person(6), person(7)}, 40);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].prescriptionId, 1);
    EXPECT_EQ(columns[0].therapist.id, 6);
    EXPECT_EQ(ids(columns[0].otherTherapists), QList<qint64>{7});
    EXPECT_EQ(columns[0].durationMinutes, 40);
    EXPECT_EQ(columns[1].therapist.id, 4);
    EXPECT_EQ(ids(columns[1].otherTherapists), QList<qint64>{5});
    // The second plan sets no duration of its own and must not pick up the active plan's live 40.
    EXPECT_EQ(columns[1].durationMinutes, 60);
}

TEST(PlannerRules, OwnPairsAndForeignRangesDependOnThePlanCount)
{
    const std::vector<PlannerSlot> confirmed{slot(onMarch12(9, 0, 9, 30), person(1), prescription(1)),
                                             slot(onMarch12(10, 0, 10, 30), person(4), prescription(2)),
                                             slot(onMarch12(11, 0, 11, 30), person(1))};
    // With a single plan every confirmed slot counts as its own, whatever prescription it carries,
    // even the one for prescription 2 and the one without any.
    const OwnPairsAndForeign single = ownPairsAndForeignRanges(confirmed, 1, 1);
    EXPECT_EQ(single.ownPairs.size(), 3u);
    EXPECT_TRUE(single.foreignRanges.isEmpty());

    // With two plans, the slots of prescription 1 alone stay its own. The others, including the
    // slot without a prescription, become foreign ranges.
    const OwnPairsAndForeign two = ownPairsAndForeignRanges(confirmed, 2, 1);
    ASSERT_EQ(two.ownPairs.size(), 1u);
    EXPECT_EQ(two.ownPairs[0], (ConfirmedSlot{onMarch12(9, 0, 9, 30), 1, 1}));
    EXPECT_EQ(spans(two.foreignRanges), (QStringList{u"2025-03-12 10:00-10:30"_s, u"2025-03-12 11:00-11:30"_s}));
}

TEST(PlannerRules, StandalonePairsTakeSuggestionsOrShiftOnTheSameDay)
{
    const Therapist first = person(1);
    const Therapist second = person(2);
    // A free suggestion goes to the first therapist even when no available ranges are given. A
    // taken one moves on in 15-minute steps: with 09:00-09:20 occupied, 09:15 still overlaps, so
    // 09:30-10:00 is used. That slot must lie inside a therapist's available time on the same day,
    // so the second therapist gets it when the first is free until 09:40 only. Time on another day
    // leaves the result empty.
    const struct {
        const char* name;
        // Keyed by therapist id, so 1 and 2 refer to the two therapists above.
        TherapistRanges available;
        // Upper limit on the pairs returned. Suggestions beyond it are dropped, and 0 gives none
        // at all.
        int remaining;
        QList<DateTimeRange> occupied;
        // Taken in order, and each accepted pair blocks the time for the next: after 09:00-09:30,
        // the suggestion 09:15-09:45 shifts to 09:30-10:00.
        QList<DateTimeRange> suggested;
        QStringList expected;
    } cases[] = {
        {"free suggestion", {}, 2, {}, {onMarch12(9, 0, 9, 30)}, {u"2025-03-12 09:00-09:30 T1"_s}},
        {"nothing left", {}, 0, {}, {onMarch12(9, 0, 9, 30)}, {}},
        {"stops at remaining", {}, 1, {}, {onMarch12(9, 0, 9, 30), onMarch12(11, 0, 11, 30)}, {u"2025-03-12 09:00-09:30 T1"_s}},
        {"shifts by 15 minutes",
         {{1, {onMarch12(8, 0, 12, 0)}}},
         1,
         {onMarch12(9, 0, 9, 20)},
         {onMarch12(9, 0, 9, 30)},
         {u"2025-03-12 09:30-10:00 T1"_s}},
        {"second therapist has room",
         {{1, {onMarch12(9, 0, 9, 40)}}, {2, {onMarch12(9, 0, 12, 0)}}},
         1,
         {onMarch12(9, 0, 9, 20)},
         {onMarch12(9, 0, 9, 30)},
         {u"2025-03-12 09:30-10:00 T2"_s}},
        {"other day's time is not used",
         {{1, {localRange(2025, 3, 13, 8, 0, 12, 0)}}},
         1,
         {onMarch12(9, 0, 9, 30)},
         {onMarch12(9, 0, 9, 30)},
         {}},
        {"own earlier pair is taken",
         {{1, {onMarch12(9, 0, 10, 0)}}},
         2,
         {},
         {onMarch12(9, 0, 9, 30), onMarch12(9, 15, 9, 45)},
         {u"2025-03-12 09:00-09:30 T1"_s, u"2025-03-12 09:30-10:00 T1"_s}},
    };
    for (const auto& c : cases) {
        const QList<SuggestionPair> pairs = standalonePairs({.available = c.available,
                                                             .durationMinutes = 30,
                                                             .remaining = c.remaining,
                                                             .occupied = c.occupied,
                                                             .suggested = c.suggested,
                                                             .therapists = {first, second}});
        QStringList texts;
        for (const SuggestionPair& pair : pairs)
            texts << span(pair.slot) + u" T"_s + QString::number(pair.therapist.id.value_or(0));
        EXPECT_EQ(texts, c.expected) << c.name;
    }
    // Without therapists there is nobody to pair a suggestion with, so the result is empty even
    // though the time is free and two are still wanted.
    EXPECT_TRUE(standalonePairs({.remaining = 2, .suggested = {onMarch12(9, 0, 9, 30)}}).isEmpty());
}

TEST(PlannerRules, CalendarHoursComeFromWorkingHoursAndWidenToThePatient)
{
    TherapistWithDetails a = therapist(1);
    a.workingHours = {workingHour(0, at(8), at(12)), workingHour(2, at(13), at(17, 30))};
    // The span runs from the earliest start to the latest end over all days, in full hours: the
    // end at 17:30 rounds up to 18.
    EXPECT_EQ(workingHoursSpan({a}, SchedulingMode::fixed), (CalendarHours{8, 18}));

    TherapistWithDetails early = therapist(2);
    early.workingHours = {workingHour(1, at(6, 45), at(7))};
    EXPECT_EQ(workingHoursSpan({a, early}, SchedulingMode::fixed), (CalendarHours{6, 18}));
    // Starts round down and ends round up, so 06:45-07:00 becomes 6 to 7. An end on the full hour
    // is not pushed further.
    EXPECT_EQ(workingHoursSpan({early}, SchedulingMode::fixed), (CalendarHours{6, 7}));
    // Closing not after opening: nothing to store.
    TherapistWithDetails overnight = therapist(5);
    overnight.workingHours = {workingHour(1, at(22), at(2))};
    EXPECT_EQ(workingHoursSpan({overnight}, SchedulingMode::fixed), std::nullopt);
    // A therapist without working hours gives no span either, so callers have to handle a missing
    // result.
    EXPECT_EQ(workingHoursSpan({therapist(3)}, SchedulingMode::fixed), std::nullopt);

    TherapistWithDetails rostered = therapist(4);
    rostered.shifts = {shift(DateTime::local(2025, 3, 15), at(10), at(20, 15))};
    // In roster mode the shift ending at 20:15 stretches the end to 21, while the weekly hours of
    // the other therapist still supply the 8. In fixed mode the shift is ignored.
    EXPECT_EQ(workingHoursSpan({a, rostered}, SchedulingMode::roster), (CalendarHours{8, 21}));
    EXPECT_EQ(workingHoursSpan({a, rostered}, SchedulingMode::fixed), (CalendarHours{8, 18}));

    // The first visit ends at 19:15, which needs the calendar open until 20; the second starts at
    // 9.
    const std::vector<Appointment> visits{appointment(1, 7, 1, DateTime::local(2025, 3, 12, 18, 30), 45),
                                          appointment(2, 7, 1, DateTime::local(2025, 3, 13, 9, 0), 30)};
    // Hours grow to fit the visits but do not shrink: a start of 8 stays although the first visit
    // is at 9, while a start of 10 moves down to 9. Without visits the hours come back unchanged.
    EXPECT_EQ(widenedHours({8, 18}, visits), (CalendarHours{8, 20}));
    EXPECT_EQ(widenedHours({10, 18}, visits), (CalendarHours{9, 20}));
    EXPECT_EQ(widenedHours({8, 18}, {}), (CalendarHours{8, 18}));
}

TEST(PlannerRules, WeekendsShowOnlyWhenAllowedAndWorked)
{
    TherapistWithDetails weekday = therapist(1);
    // Day numbers start at 0 for Monday, so 4 is a Friday and 5 in the next therapist is a
    // Saturday.
    weekday.workingHours = {workingHour(4, at(8), at(12))};
    TherapistWithDetails saturday = therapist(2);
    saturday.workingHours = {workingHour(5, at(8), at(12))};
    TherapistWithDetails sundayShift = therapist(3);
    // 16 March 2025 is a Sunday, so this shift is weekend work that exists in the roster alone.
    sundayShift.shifts = {shift(DateTime::local(2025, 3, 16), at(8), at(12))};

    // The setting comes first: when it is off, weekend work changes nothing. When it is on, one
    // therapist working on a weekend is enough.
    EXPECT_FALSE(showsWeekends(false, {saturday}, SchedulingMode::fixed));
    EXPECT_TRUE(showsWeekends(true, {weekday, saturday}, SchedulingMode::fixed));
    // Each mode looks at its own source: a Sunday shift does not count in fixed mode, and weekly
    // Saturday hours do not count in roster mode.
    EXPECT_FALSE(showsWeekends(true, {weekday, sundayShift}, SchedulingMode::fixed));
    EXPECT_TRUE(showsWeekends(true, {weekday, sundayShift}, SchedulingMode::roster));
    EXPECT_FALSE(showsWeekends(true, {saturday}, SchedulingMode::roster));
}

TEST(PlannerRules, OccupancyFindsTheFirstCollidingSlot)
{
    Therapist anna = person(1);
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Berg"_s;
    const Therapist ben = person(2, "physiotherapist", "male");
    const Therapist sport = person(3, "sport_therapist");
    Therapist withoutId = person(4);
    withoutId.id.reset();
    // Booked appointments grouped by therapist id. The entry for 3 overlaps the sport therapist's
    // slots on purpose, to show that they are skipped despite a real booking.
    const std::map<qint64, std::vector<Appointment>> loaded{
        {2, {appointment(1, 9, 2, DateTime::local(2025, 3, 12, 11, 0), 30)}},
        {3, {appointment(2, 9, 3, DateTime::local(2025, 3, 12, 9, 0), 60)}},
    };
    // Slots collide with earlier slots of the same series as well as with booked rows, but just
    // for the same therapist. Of two overlapping slots the later one is reported, here
    // 09:30-10:00. Ranges that merely touch are no collision. Sport therapists may hold
    // overlapping slots, and a slot whose therapist has no id is passed over, as there is nothing
    // to look up.
    const struct {
        const char* name;
        std::vector<PlannerSlot> series;
        std::optional<QString> expected;
    } cases[] = {
        {"two own series overlap", {slot(onMarch12(9, 0, 9, 45), anna), slot(onMarch12(9, 30, 10, 0), anna)}, u"2025-03-12 09:30-10:00"_s},
        {"touching series pass", {slot(onMarch12(9, 0, 9, 30), anna), slot(onMarch12(9, 30, 10, 0), anna)}, std::nullopt},
        {"other therapists do not collide", {slot(onMarch12(9, 0, 9, 45), anna), slot(onMarch12(9, 30, 10, 0), ben)}, std::nullopt},
        {"booked row", {slot(onMarch12(9, 0, 9, 30), ben), slot(onMarch12(10, 45, 11, 15), ben)}, u"2025-03-12 10:45-11:15"_s},
        {"sport therapist is skipped", {slot(onMarch12(9, 0, 9, 30), sport), slot(onMarch12(9, 15, 9, 45), sport)}, std::nullopt},
        {"therapist without id is skipped", {slot(onMarch12(9, 0, 9, 30), withoutId), slot(onMarch12(9, 0, 9, 30), withoutId)}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<PlannerSlot> hit = findOccupiedSlot(c.series, loaded);
        EXPECT_EQ(hit ? std::optional(span(hit->range)) : std::nullopt, c.expected) << c.name;
    }
    // The full text is compared, so the date format, the dash between the times and the
    // therapist's first and last name are all part of the contract.
    EXPECT_EQ(occupiedSlotMessage(slot(onMarch12(9, 30, 10, 0), anna)),
              u"🚫 12.03.2025, 09:30–10:00 ist bei Anna Berg schon belegt. Bitte einen anderen Zeitraum wählen."_s);
    EXPECT_EQ(createdMessage(3), u"3 Termine erstellt."_s);
    EXPECT_EQ(createdMessage(1), u"1 Termin erstellt."_s);
    // The end is exclusive: a range ending at 10:00 and one starting at 10:00 do not overlap.
    // Back-to-back appointments depend on this.
    EXPECT_FALSE(overlaps(DateTime::local(2025, 3, 12, 9), DateTime::local(2025, 3, 12, 10), DateTime::local(2025, 3, 12, 10),
                          DateTime::local(2025, 3, 12, 11)));
}

TEST(PlannerRules, OccupancyWindowSpansTheTherapistsSlotsAndADayAround)
{
    // Therapist 2's slot on 1 March lies well before those of therapist 1; it would pull the
    // window's start forward if slots were not separated by therapist.
    const std::vector<PlannerSlot> series{slot(onMarch12(9, 0, 9, 30), person(1)),
                                         slot(localRange(2025, 3, 28, 16, 0, 16, 30), person(1)),
                                         slot(localRange(2025, 3, 1, 8, 0, 8, 30), person(2)),
                                         slot(localRange(2025, 3, 1, 8, 0, 8, 30), person(3, "sport_therapist"))};
    // Runs from one day before the first slot to one day after the last slot's end: 12 March 09:00
    // becomes 11 March 09:00, and 28 March 16:30 becomes 29 March 16:30.
    const std::optional<DateTimeRange> window = occupancyWindow(series, 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(span(*window), u"2025-03-11 09:00-2025-03-29 16:30"_s);
    // Therapist 3 has a slot, yet gets no window, which matches the collision search skipping
    // sport therapists.
    EXPECT_FALSE(occupancyWindow(series, 3));
}

TEST(PlannerRules, TreatmentsFollowTheSlotsPrescription)
{
    const std::vector<Treatment> live{treatment(1, 30)};
    const FinderPlan other{.prescription = prescription(2, u"sporttherapie"_s), .selectedTreatments = {treatment(5, 45)}};
    // The active prescription is 1. A slot of another plan takes that plan's treatments, so 2
    // gives treatment 5. A slot without a prescription, or with an id that no plan has, such as
    // 99, uses the live treatments.
    const struct {
        std::optional<qint64> prescriptionId;
        qint64 expected;
    } cases[] = {{std::nullopt, 1}, {1, 1}, {2, 5}, {99, 1}};
    for (const auto& c : cases) {
        // The plan for prescription 1 is in the list with no stored treatments, so getting
        // treatment 1 back shows that the live choice wins over the stored one.
        const std::vector<Treatment> got = treatmentsFor(c.prescriptionId, 1, live, {FinderPlan{.prescription = prescription(1)}, other});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, c.expected) << c.prescriptionId.value_or(-1);
    }
}

TEST(PlannerRules, SeriesRowsCarryPrescriptionTypeAndOrphan)
{
    const std::vector<PlannerSlot> series{slot(onMarch12(9, 0, 9, 30), person(1), prescription(5, u"sporttherapie"_s)),
                                         slot(onMarch12(10, 0, 10, 30), person(2, "heilpraktiker")),
                                         slot(onMarch12(11, 0, 11, 30), person(1), prescription(6, std::nullopt))};
    // The arguments after the series are the patient, the office and the prescription to use for
    // slots that have none.
    const std::vector<Appointment> rows = seriesRows(series, 7, 3, 99);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].prescriptionId, 5);
    EXPECT_EQ(rows[0].type, u"sporttherapie"_s);
    // The slot without a prescription is linked to 99 and takes its type from the therapist's role
    // instead.
    EXPECT_EQ(rows[1].prescriptionId, 99);
    EXPECT_EQ(rows[1].type, u"heilpraktiker"_s);
    EXPECT_EQ(rows[2].prescriptionId, 6);
    EXPECT_EQ(rows[2].type, u"physiotherapie"_s);
    for (const Appointment& row : rows) {
        // The rows have no id because they are not stored yet.
        EXPECT_FALSE(row.id);
        EXPECT_EQ(row.patientId, 7);
        EXPECT_EQ(row.officeId, 3);
        EXPECT_EQ(row.status, u"planned"_s);
        EXPECT_FALSE(row.blocker || row.deleted || row.homeVisit || row.nonBillable);
    }
    EXPECT_EQ(span(DateTimeRange{rows[1].start, rows[1].end}), u"2025-03-12 10:00-10:30"_s);

    Therapist withoutId = person(8);
    withoutId.id.reset();
    // A row needs a therapist, so a missing id is refused with an exception instead of producing a
    // row that belongs to nobody.
    EXPECT_THROW(seriesRows({slot(onMarch12(9, 0, 9, 30), withoutId)}, 7, 3, 99), std::invalid_argument);
}

TEST(PlannerRules, CadenceOfASeries)
{
    using A = AppointmentsAmount;
    using F = AppointmentFrequency;
    // Every two weeks is expressed as once per week with an interval of 2. A single appointment
    // has no weekly rhythm, so oneTime drops the three times per week. A missing amount or
    // frequency stays missing in the result, while the interval falls back to 1.
    const struct {
        std::optional<A> amount;
        std::optional<F> frequency;
        SearchCadence expected;
    } cases[] = {
        {A::twelveTimes, F::weeklyTwice, {12, 2, 1}},
        {A::sixTimes, F::everyTwoWeeks, {6, 1, 2}},
        {A::oneTime, F::weeklyThrice, {1, std::nullopt, 1}},
        {A::tenTimes, std::nullopt, {10, std::nullopt, 1}},
        {std::nullopt, F::weeklyFiveTimes, {std::nullopt, 5, 1}},
    };
    for (const auto& c : cases) {
        const SearchCadence got = searchCadence(c.amount, c.frequency);
        EXPECT_EQ(got.amount, c.expected.amount);
        EXPECT_EQ(got.timesPerWeek, c.expected.timesPerWeek);
        EXPECT_EQ(got.weekInterval, c.expected.weekInterval);
    }
}

TEST(PlannerRules, FinderAnswersMergeByPriority)
{
    using T = CalendarEntryType;
    const auto entry = [](T type, const DateTimeRange& range) { return CalendarEntry{.type = type, .range = range}; };
    // The first answer is the main therapist's. Its available time 08:00-10:00 overlaps the
    // second's 09:00-11:00, and both carry the same old patient appointment, so cutting and
    // removing duplicates both have work to do.
    const TherapistFinderAnswer primary{1,
                                        {entry(T::patientOld, onMarch12(7, 0, 7, 30)),
                                         entry(T::therapistBlocked, onMarch12(12, 0, 13, 0)),
                                         entry(T::patientAvailable, onMarch12(8, 0, 10, 0)),
                                         entry(T::appointmentSuggestion, onMarch12(8, 0, 8, 30))}};
    const TherapistFinderAnswer second{2,
                                       {entry(T::patientOld, onMarch12(7, 0, 7, 30)),
                                        entry(T::therapistBlocked, onMarch12(8, 0, 9, 0)),
                                        entry(T::patientAvailable, onMarch12(9, 0, 11, 0)),
                                        entry(T::appointmentSuggestion, onMarch12(9, 0, 9, 30))}};
    const PlanFinderResult result = mergeFinderAnswers({primary, second}, 5);

    EXPECT_EQ(spans(result.suggested), QStringList{u"2025-03-12 08:00-08:30"_s}) << "only the main therapist suggests";
    EXPECT_EQ(spans(result.blocked.at(2)), QStringList{u"2025-03-12 08:00-09:00"_s});
    EXPECT_TRUE(result.available.at(1).contains(onMarch12(8, 0, 10, 0)));
    EXPECT_EQ(spans(result.available.at(2)), QStringList{u"2025-03-12 10:00-11:00"_s}) << "the main therapist's time is cut out";

    QStringList entries;
    // Type, range, therapist and prescription go into one string per entry, with 0 for a missing
    // id. The type text is cut after its first dot to leave the bare name.
    for (const CalendarEntry& e : result.entries)
        entries << calendarEntryTypeText(e.type).section(u'.', 1) + u' ' + span(e.range) + u" T"_s
                       + QString::number(e.therapist.value_or(0)) + u" P"_s + QString::number(e.prescriptionId.value_or(0));
    // The order is part of the check and is not by time: old appointments, then everyone's blocked
    // times, then the main therapist's entries, then what is left of the second's. The old
    // appointment appears once and carries neither therapist nor prescription, since both answers
    // contained it.
    EXPECT_EQ(entries, (QStringList{
                           u"patientOld 2025-03-12 07:00-07:30 T0 P0"_s,
                           u"therapistBlocked 2025-03-12 12:00-13:00 T1 P5"_s,
                           u"therapistBlocked 2025-03-12 08:00-09:00 T2 P5"_s,
                           u"patientAvailable 2025-03-12 08:00-10:00 T1 P5"_s,
                           u"appointmentSuggestion 2025-03-12 08:00-08:30 T1 P5"_s,
                           u"patientAvailable 2025-03-12 10:00-11:00 T2 P5"_s,
                       }));
}

TEST(PlannerRules, EntriesAreClippedToTheDaysCalendarHours)
{
    // The calendar is open from 7 to 18. Entries that only touch an edge, such as 05:00-07:00,
    // vanish. The limits are clock times, not hours counted from midnight: on 30 March midnight
    // plus seven hours would already be 08:00. An entry is measured against the day it starts on,
    // so one from 23:00 to 08:00 the next day gives nothing, while one starting at 00:00 keeps
    // 07:00-08:00.
    const struct {
        DateTimeRange range;
        std::optional<QString> expected;
    } cases[] = {
        {onMarch12(9, 0, 10, 0), u"2025-03-12 09:00-10:00"_s},
        {onMarch12(6, 0, 8, 30), u"2025-03-12 07:00-08:30"_s},
        {onMarch12(17, 0, 22, 0), u"2025-03-12 17:00-18:00"_s},
        {onMarch12(5, 0, 7, 0), std::nullopt},
        {onMarch12(18, 0, 19, 0), std::nullopt},
        {localRange(2025, 3, 30, 6, 0, 9, 0), u"2025-03-30 07:00-09:00"_s}, // the spring change
        {localRange(2025, 3, 31, 17, 0, 19, 0), u"2025-03-31 17:00-18:00"_s},
        {localRange(2025, 3, 29, 17, 30, 23, 0), u"2025-03-29 17:30-18:00"_s},
        {localRange(2025, 10, 26, 6, 0, 9, 0), u"2025-10-26 07:00-09:00"_s}, // the autumn change
        {localRange(2025, 3, 13, 6, 0, 8, 0), u"2025-03-13 07:00-08:00"_s},
        {DateTimeRange{DateTime::local(2025, 3, 12, 23), DateTime::local(2025, 3, 13, 8)}, std::nullopt},
        {DateTimeRange{DateTime::local(2025, 3, 13, 0), DateTime::local(2025, 3, 13, 8)}, u"2025-03-13 07:00-08:00"_s},
    };
    const auto shown = [](const std::optional<CalendarEntry>& clipped) {
        return clipped ? std::optional(span(clipped->range)) : std::nullopt;
    };
    const auto entryOf = [](const DateTimeRange& range) {
        return CalendarEntry{.type = CalendarEntryType::patientAvailable, .range = range};
    };
    // One clip shared by all entries, in both orders: a day's bounds must never serve a neighbouring day.
    CalendarHoursClip forward(7, 18);
    CalendarHoursClip backward(7, 18);
    for (const auto& c : cases) {
        EXPECT_EQ(shown(clipToCalendarHours(entryOf(c.range), 7, 18)), c.expected) << span(c.range).toStdString();
        EXPECT_EQ(shown(forward(entryOf(c.range))), c.expected) << span(c.range).toStdString();
    }
    // Walking the table backwards makes different days follow each other, which the forward run
    // alone would not cover.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
        EXPECT_EQ(shown(backward(entryOf(c->range))), c->expected) << span(c->range).toStdString();
}

TEST(PlannerRules, SeriesLinksAndSmallBusinessFigures)
{
    // A treatment without an id cannot be linked to an appointment, so it must be missing from the
    // id lists below.
    Treatment unsaved = treatment(9, 10);
    unsaved.id.reset();
    const std::vector<Treatment> live{treatment(1, 30), unsaved};
    const FinderPlan sport{.prescription = prescription(2, u"sporttherapie"_s), .selectedTreatments = {treatment(5, 45)}};
    const std::vector<PlannerSlot> series{slot(onMarch12(9, 0, 9, 30), person(1), prescription(1)),
                                         slot(onMarch12(10, 0, 10, 30), person(4), prescription(2, u"sporttherapie"_s)),
                                         slot(localRange(2026, 1, 2, 9, 0, 9, 30), person(1))};
    // One inner list per slot, in series order. The slot for prescription 2 uses that plan's
    // treatment 5; the other two use the live treatments.
    EXPECT_EQ(seriesTreatmentIds(series, 1, live, {sport}), (std::vector<std::vector<qint64>>{{1}, {5}, {1}}));

    const std::vector<Appointment> stored = seriesRows(series, 7, 3, 99);
    // The third slot's row carries prescription 99, so the row alone looks prescribed. The series
    // passed alongside shows that the slot had none, and the year comes from the appointment's
    // date: 0 for 2025, 1 for 2026.
    EXPECT_EQ(unprescribedInYear(stored, series, 2025), 0);
    EXPECT_EQ(unprescribedInYear(stored, series, 2026), 1);

    // Each treatment has just one special price, so each insurance type must fall back to the
    // normal price for the other one.
    Treatment priced = treatment(1, 30);
    priced.priceCents = 2500;
    priced.bgPriceCents = 3000;
    Treatment plain = treatment(2, 20);
    plain.priceCents = 1000;
    plain.selfPayPriceCents = 1500;
    // For professionalAssociation the sum is 3000 + 1000, for selfPayer 2500 + 1500, both 4000 but
    // by different routes. Any other insurance, or none, uses the normal prices: 2500 + 1000 =
    // 3500.
    const struct {
        std::optional<QString> insurance;
        qint64 expected;
    } cases[] = {{u"professionalAssociation"_s, 4000}, {u"selfPayer"_s, 4000}, {u"law"_s, 3500}, {std::nullopt, 3500}};
    for (const auto& c : cases)
        EXPECT_EQ(appointmentPriceCents({priced, plain}, c.insurance), c.expected) << c.insurance.value_or(u"-"_s).toStdString();
}
