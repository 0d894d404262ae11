/*
 * Checks the rules that turn a therapist's plan into usable time: absences, weekly hours with
 * rotation, shifts, meetings and the office's scheduling mode. Each test builds therapists with
 * the fixtures, calls the rule functions directly and compares minutes, times or counts. Absences
 * are seen in two ways, as minute windows on one day and as an overlap with a period. Several
 * dates lie around clock changes, because the rules count in wall clock time.
 */
#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace scheduling_test;

namespace {

// Writes a window as start and end minute of the day plus its reason, so 08:00 to midnight reads
// "480-1440 Urlaub".
QString windowsText(const QList<AbsenceWindow>& windows)
{
    QStringList parts;
    for (const AbsenceWindow& window : windows)
        parts << QString::asprintf("%d-%d ", window.startMinute, window.endMinute) + window.reason;
    return parts.join(u", "_s);
}

} // namespace

TEST(SchedulingRulesTz, AbsencesEndingAtMidnightLastThroughThatDay)
{
    struct Case {
        const char* name;
        TherapistAbsence absence;
        DateTime day;
        // Empty when the absence leaves no window on that day.
        const char* windows;
    };
    // Ends on 5 March at 00:00, which counts as the whole of that day and not as the end of the
    // 4th.
    const TherapistAbsence march = absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5));
    // Across the spring change in Berlin (30 March) and in Los Angeles (9 March), and the autumn change (26 October).
    const TherapistAbsence berlinSpring = absence(DateTime::local(2025, 3, 29, 22), DateTime::local(2025, 3, 30, 12, 30));
    const TherapistAbsence californiaSpring = absence(DateTime::local(2025, 3, 8, 22), DateTime::local(2025, 3, 10));
    // 23:59 would be minute 1439 but is taken as the end of the day, 1440.
    const TherapistAbsence autumn = absence(DateTime::local(2025, 10, 26, 1), DateTime::local(2025, 10, 26, 23, 59));
    const Case cases[] = {
        {"first day from 08:00", march, DateTime::local(2025, 3, 3), "480-1440 Urlaub"},
        {"day between", march, DateTime::local(2025, 3, 4, 15), "0-1440 Urlaub"},
        {"end at 00:00 covers the day", march, DateTime::local(2025, 3, 5), "0-1440 Urlaub"},
        {"the day after", march, DateTime::local(2025, 3, 6), ""},
        {"the day before", march, DateTime::local(2025, 3, 2), ""},
        {"requested", absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5), u"requested"_s),
         DateTime::local(2025, 3, 4), ""},
        {"deleted", absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5), std::nullopt, true),
         DateTime::local(2025, 3, 4), ""},
        {"approved status", absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5), u"approved"_s),
         DateTime::local(2025, 3, 4), "0-1440 Urlaub"},
        {"Berlin spring evening", berlinSpring, DateTime::local(2025, 3, 29), "1320-1440 Urlaub"},
        {"Berlin spring day", berlinSpring, DateTime::local(2025, 3, 30), "0-750 Urlaub"},
        {"California spring day", californiaSpring, DateTime::local(2025, 3, 9), "0-1440 Urlaub"},
        {"California spring end", californiaSpring, DateTime::local(2025, 3, 10), "0-1440 Urlaub"},
        {"autumn day, 23:59 is the end of day", autumn, DateTime::local(2025, 10, 26), "60-1440 Urlaub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TherapistWithDetails anna = therapist(1);
        anna.absences = {c.absence};
        EXPECT_EQ(windowsText(absenceWindowsWithReasonOnDate(anna, c.day)), QString::fromLatin1(c.windows));
        // The variant without reasons must find the same windows, and no case here has more than
        // one.
        const QList<std::pair<int, int>> plain = absenceWindowsOnDate(anna, c.day);
        EXPECT_EQ(plain.size(), QString::fromLatin1(c.windows).isEmpty() ? 0 : 1);
    }
}

TEST(SchedulingRulesTz, AbsentDuringUsesTheEffectiveEnd)
{
    TherapistWithDetails anna = therapist(1);
    anna.absences = {absence(DateTime::local(2025, 3, 3, 8), DateTime::local(2025, 3, 5))};
    EXPECT_TRUE(isTherapistAbsentDuring(anna, DateTime::local(2025, 3, 5, 10), DateTime::local(2025, 3, 5, 11)));
    // The period runs 15 minutes into the absence that starts at 08:00. The next one ends exactly
    // at 08:00, and touching is not overlapping.
    EXPECT_TRUE(isTherapistAbsentDuring(anna, DateTime::local(2025, 3, 3, 7), DateTime::local(2025, 3, 3, 8, 15)));
    EXPECT_FALSE(isTherapistAbsentDuring(anna, DateTime::local(2025, 3, 3, 7), DateTime::local(2025, 3, 3, 8)));
    EXPECT_FALSE(isTherapistAbsentDuring(anna, DateTime::local(2025, 3, 6, 8), DateTime::local(2025, 3, 6, 9)));
    // The stored midnight is moved to the last second of the day, which is why 10:00 on 5 March
    // counted as absent above.
    EXPECT_EQ(effectiveAbsenceEnd(anna.absences[0]), DateTime::local(2025, 3, 5, 23, 59, 59));

    // A requested absence takes no time away until its status changes.
    anna.absences[0].status = u"requested"_s;
    EXPECT_FALSE(isTherapistAbsentDuring(anna, DateTime::local(2025, 3, 4, 10), DateTime::local(2025, 3, 4, 11)));
}

TEST(SchedulingRulesTz, AvailabilityFollowsTheMode)
{
    TherapistWithDetails anna = therapist(1);
    anna.therapist.rotationWeeks = 2;
    // The week of the anchor date is rotation week 0. 10 March is one week later and so week 1; 31
    // March is four weeks later, and 4 modulo 2 gives week 0 again.
    anna.therapist.rotationAnchorDate = DateTime::local(2025, 3, 3);
    // Mondays: week 0 08:00-12:00, week 1 13:00-17:00; a shift on Monday 3 March.
    anna.workingHours = {workingHour(0, at(8), at(12), 0), workingHour(0, at(13), at(17), 1)};
    anna.shifts = {shift(DateTime::local(2025, 3, 3), at(7), at(11))};
    // Only the first meeting counts on a Monday: the second is deleted and the third is on
    // Tuesdays.
    anna.meetings = {meeting(0, at(12), at(13)), meeting(0, at(7), at(8), true), meeting(1, at(9), at(10))};
    const auto text = [](const QList<TimeRange>& ranges) {
        QStringList parts;
        for (const TimeRange& range : ranges)
            parts << range.start.toHHmm() + u'-' + range.end.toHHmm();
        return parts.join(u' ');
    };
    const DateTime monday = DateTime::local(2025, 3, 3, 10);
    const DateTime nextMonday = DateTime::local(2025, 3, 10);
    // Rotation weeks go on across the spring change.
    const DateTime springMonday = DateTime::local(2025, 3, 31);
    // Fixed mode reads the weekly hours and ignores the shift on the same day. The time of day in
    // the date, here 10:00, plays no part.
    EXPECT_EQ(text(availabilityPeriodsForDate(anna, monday, SchedulingMode::fixed)), u"08:00-12:00"_s);
    EXPECT_EQ(text(availabilityPeriodsForDate(anna, nextMonday, SchedulingMode::fixed)), u"13:00-17:00"_s);
    EXPECT_EQ(text(availabilityPeriodsForDate(anna, springMonday, SchedulingMode::fixed)), u"08:00-12:00"_s);
    EXPECT_EQ(text(availabilityPeriodsForDate(anna, monday, SchedulingMode::roster)), u"07:00-11:00"_s);
    // Roster mode reads shifts only. Without one on 10 March the day is empty, even though the
    // weekly hours would give 13:00-17:00.
    EXPECT_EQ(text(availabilityPeriodsForDate(anna, nextMonday, SchedulingMode::roster)), QString());
    EXPECT_EQ(text(meetingWindowsOnDate(anna, monday)), u"12:00-13:00"_s);
    EXPECT_EQ(workingHoursForWeek(anna, 1).size(), 1u);
}

TEST(SchedulingRules, CountsTherapistsWithoutAvailability)
{
    TherapistWithDetails withHours = therapist(1);
    withHours.workingHours = {workingHour(0, at(8), at(12))};
    TherapistWithDetails withShifts = therapist(2);
    withShifts.shifts = {shift(DateTime::local(2025, 3, 3), at(8), at(12))};
    TherapistWithDetails inactive = therapist(3);
    inactive.therapist.active = false;
    const std::vector<TherapistWithDetails> team{withHours, withShifts, inactive};
    Office roster;
    // Spaces and a capital letter are part of the check: the mode must still be recognised as
    // roster.
    roster.schedulingMode = u" Roster "_s;

    // Without an office the mode is fixed, so the therapist who has only shifts is counted. The
    // inactive one has no times either but is left out.
    EXPECT_EQ(therapistsWithoutAvailabilityCount(team, std::nullopt), 1);
    // Again one, but a different person: in roster mode the therapist who has only weekly hours is
    // counted.
    EXPECT_EQ(therapistsWithoutAvailabilityCount(team, roster), 1);
    EXPECT_TRUE(therapistHasNoAvailabilityForMode(withHours, SchedulingMode::roster));
    EXPECT_EQ(officeSchedulingMode(roster), SchedulingMode::roster);
    EXPECT_EQ(officeSchedulingMode(std::nullopt), SchedulingMode::fixed);
}

TEST(SchedulingRules, Labels)
{
    // Exactly one request is shown without a number; zero takes the plural like any larger count.
    EXPECT_EQ(absenceRequestPillLabel(1), u"Abwesenheits-Antrag"_s);
    EXPECT_EQ(absenceRequestPillLabel(0), u"0 Abwesenheits-Anträge"_s);
    EXPECT_EQ(absenceRequestPillLabel(3), u"3 Abwesenheits-Anträge"_s);
    // A requested appointment already holds its slot, unlike a requested absence, while a
    // completed one no longer blocks it.
    EXPECT_TRUE(slotBlockingAppointmentStatuses().contains(u"requested"_s));
    EXPECT_FALSE(slotBlockingAppointmentStatuses().contains(u"completed"_s));
}
