// The calendar's stateless rules: paging and weekends, the therapist columns, the visible hours and the
// day heads' texts.
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/calendar_navigation.h"
#include "tests/support/date_time_printer.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace calendar_navigation;

namespace {

// Local wall time, midnight when no time is given. The expected values below rely on that default
// to show that a function drops the time of day.
DateTime navAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return DateTime::local(year, month, day, hour, minute, second);
}

Therapist navTherapist(qint64 id)
{
    Therapist t;
    t.id = id;
    t.firstName = u"T%1"_s.arg(id);
    return t;
}

// A therapist without an id appears as 0 instead of vanishing, so the length of the list still
// matches.
QList<qint64> navIdsOf(const QList<Therapist>& therapists)
{
    QList<qint64> ids;
    for (const Therapist& t : therapists)
        ids.append(t.id.value_or(0));
    return ids;
}

// Weekdays count from Monday as 0, which makes 5 a Saturday. The pairs are start and end times,
// and several pairs give one therapist split hours.
TherapistWithDetails navWithHours(qint64 id, std::vector<std::pair<TimeOfDay, TimeOfDay>> hours, qint64 weekday = 0)
{
    TherapistWithDetails details;
    details.therapist = navTherapist(id);
    for (const auto& [start, end] : hours) {
        TherapistWorkingHour hour;
        hour.weekday = weekday;
        hour.startTime = start;
        hour.endTime = end;
        details.workingHours.push_back(hour);
    }
    return details;
}

AppointmentWithDetails navAppointment(qint64 therapistId, const DateTime& start, const DateTime& end, bool deleted = false)
{
    AppointmentWithDetails item;
    item.appointment.therapistId = therapistId;
    // Stored in UTC while the expectations are local, so a function that forgets to convert back
    // is caught: 19:15 in Berlin is 18:15 UTC in March.
    item.appointment.start = start.toUtc();
    item.appointment.end = end.toUtc();
    item.appointment.deleted = deleted;
    return item;
}

} // namespace

TEST(CalendarNavigationTz, PagesAndWeekends)
{
    // 7 March 2025 is a Friday; 30 March, a Sunday, has 23 hours in Berlin.
    struct Case {
        const char* name;
        CalendarViewMode mode;
        DateTime selected;
        bool weekendsShown;
        bool forward;
        DateTime want;
    };
    // Hidden weekends are skipped in the direction of travel: Friday 7 March plus a day is
    // Saturday and goes on to Monday 10, Monday minus a day is Sunday and goes back to Friday.
    // Weeks move by 7 days and keep the weekday. Nine weeks move by 63 days, from 7 March to 9
    // May. The targets are midnights, also when 10:30 was selected.
    const Case cases[] = {
        {"day, Friday forward, weekends hidden", CalendarViewMode::day, navAt(2025, 3, 7, 10, 30), false, true, navAt(2025, 3, 10)},
        {"day, Monday back, weekends hidden", CalendarViewMode::day, navAt(2025, 3, 10, 9), false, false, navAt(2025, 3, 7)},
        {"day, Friday forward, weekends shown", CalendarViewMode::day, navAt(2025, 3, 7), true, true, navAt(2025, 3, 8)},
        {"day, Monday back, weekends shown", CalendarViewMode::day, navAt(2025, 3, 10), true, false, navAt(2025, 3, 9)},
        {"day across the short night", CalendarViewMode::day, navAt(2025, 3, 29, 12), true, true, navAt(2025, 3, 30)},
        {"week forward", CalendarViewMode::week, navAt(2025, 3, 26, 15), false, true, navAt(2025, 4, 2)},
        {"week back", CalendarViewMode::week, navAt(2025, 3, 26), false, false, navAt(2025, 3, 19)},
        {"nine weeks forward", CalendarViewMode::weeks, navAt(2025, 3, 7), false, true, navAt(2025, 5, 9)},
        {"nine weeks back", CalendarViewMode::weeks, navAt(2025, 5, 9), false, false, navAt(2025, 3, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pageTarget(c.mode, c.selected, c.weekendsShown, c.forward), c.want);
    }

    // Saturday and Sunday both go forward to Monday at midnight. There is no backward form, so
    // paging back over a weekend cannot rest on this function alone.
    EXPECT_EQ(skipWeekend(navAt(2025, 3, 8, 14, 5)), navAt(2025, 3, 10));
    EXPECT_EQ(skipWeekend(navAt(2025, 3, 9, 14, 5)), navAt(2025, 3, 10));
    EXPECT_EQ(skipWeekend(navAt(2025, 3, 7, 14, 5)), navAt(2025, 3, 7, 14, 5)) << "a weekday stays as it is";
    // Unlike skipWeekend this keeps 14:05 and drops just the 33 seconds.
    EXPECT_EQ(cleanToday(navAt(2025, 3, 8, 14, 5, 33), false), navAt(2025, 3, 10, 14, 5)) << "hour and minute kept";
    // The move goes by calendar days. Adding 48 hours to 02:30 on 29 March would give 03:30 on 31
    // March, because the night between has lost an hour.
    EXPECT_EQ(cleanToday(navAt(2025, 3, 29, 2, 30), false), navAt(2025, 3, 31, 2, 30)) << "over the short night";
    // With weekends shown nothing is adjusted, not even the seconds.
    EXPECT_EQ(cleanToday(navAt(2025, 3, 8, 14, 5, 33), true), navAt(2025, 3, 8, 14, 5, 33));
}

TEST(CalendarNavigationTz, ASwipedWeekKeepsTheWeekdayAndVisibleRanges)
{
    // Wednesday 12 March selected; the week page of 17 March selects Wednesday 19 March.
    EXPECT_EQ(pageChangeTarget(CalendarViewMode::week, navAt(2025, 3, 17), navAt(2025, 3, 12, 9)), navAt(2025, 3, 19));
    // The page of the 10th leads back to the 12th, the day already selected. No value means no
    // change, although the selection carries 9:00 and the page midnight.
    EXPECT_EQ(pageChangeTarget(CalendarViewMode::week, navAt(2025, 3, 10), navAt(2025, 3, 12, 9)), std::nullopt) << "same day";
    EXPECT_EQ(pageChangeTarget(CalendarViewMode::day, navAt(2025, 3, 13), navAt(2025, 3, 12, 9)), navAt(2025, 3, 13));
    EXPECT_EQ(pageChangeTarget(CalendarViewMode::day, navAt(2025, 3, 12), navAt(2025, 3, 12, 9)), std::nullopt);

    struct Case {
        const char* name;
        CalendarViewMode mode;
        bool weekendsShown;
        DateTime first;
        DateTime last;
    };
    // Both ends are included and are midnights. The week of 12 March starts on Monday the 10th and
    // ends on Friday or Sunday. Nine weeks end 62 days after that Monday, on 11 May, or two days
    // earlier, on Friday 9 May, when weekends are hidden.
    const Case cases[] = {
        {"day", CalendarViewMode::day, false, navAt(2025, 3, 12), navAt(2025, 3, 12)},
        {"week, weekends hidden", CalendarViewMode::week, false, navAt(2025, 3, 10), navAt(2025, 3, 14)},
        {"week, weekends shown", CalendarViewMode::week, true, navAt(2025, 3, 10), navAt(2025, 3, 16)},
        {"nine weeks, weekends hidden", CalendarViewMode::weeks, false, navAt(2025, 3, 10), navAt(2025, 5, 9)},
        {"nine weeks, weekends shown", CalendarViewMode::weeks, true, navAt(2025, 3, 10), navAt(2025, 5, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [first, last] = visibleDayRange(c.mode, navAt(2025, 3, 12, 9), c.weekendsShown);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    // Month and day are padded to two digits, and the last minute still belongs to its own day.
    EXPECT_EQ(dateKey(navAt(2025, 3, 7, 23, 59)), u"2025-03-07"_s);
}

TEST(CalendarNavigation, ColumnsForAMainUserAndAcrossModes)
{
    const QList<Therapist> candidates{navTherapist(1), navTherapist(2), navTherapist(3)};
    struct Case {
        const char* name;
        std::optional<QList<qint64>> stored;
        QList<qint64> want;
    };
    // No stored value and a stored empty list differ: the first selects all, the second is a
    // choice of nobody and is kept. Stored ids come out in the order of the candidates, so 3, 1
    // becomes 1, 3. When none of them matches a candidate the result falls back to all.
    const Case cases[] = {
        {"nothing stored", std::nullopt, {1, 2, 3}},
        {"stored empty list", QList<qint64>{}, {}},
        {"stored ids", QList<qint64>{3, 1}, {1, 3}},
        {"none of the stored ids active", QList<qint64>{8, 9}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(navIdsOf(mainDefaultSelection(candidates, c.stored)), c.want);
    }

    // The flag decides for the week. The day stays a multiple choice with it set, and nine weeks
    // stay a single choice without it.
    EXPECT_FALSE(isSingleSelectMode(CalendarViewMode::day, true));
    EXPECT_FALSE(isSingleSelectMode(CalendarViewMode::week, false));
    EXPECT_TRUE(isSingleSelectMode(CalendarViewMode::week, true));
    EXPECT_TRUE(isSingleSelectMode(CalendarViewMode::weeks, false));

    // Week with three → nine weeks keeps the first; back restores the three, as the fresh instances.
    SelectionStash stash;
    // The flag tells which kind of selection is being put away, so the old one has to be stashed
    // before asking for the new one. Here the three are kept as the multiple choice. No single
    // choice is stashed yet, so the first of the current three is taken.
    stash.stash(candidates, false);
    const QList<Therapist> single = stash.selectionFor(true, candidates, candidates);
    EXPECT_EQ(navIdsOf(single), (QList<qint64>{1}));
    stash.stash(single, true);
    // Changes a name in a copy of the candidates, to tell whether the stash returns its old
    // objects or looks the ids up in the list it is given now.
    QList<Therapist> renamed = candidates;
    renamed[2].firstName = u"Neu"_s;
    // The current selection holds just therapist 1, so the other two can only come from the stash.
    const QList<Therapist> multi = stash.selectionFor(false, single, renamed);
    EXPECT_EQ(navIdsOf(multi), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(multi[2].firstName, u"Neu"_s);
    EXPECT_EQ(navIdsOf(SelectionStash{}.selectionFor(true, {navTherapist(2), navTherapist(3)}, candidates)), (QList<qint64>{2}))
        << "nothing stashed: the first of the current selection";
    // An empty selection stays empty and is not filled up from the candidates.
    EXPECT_TRUE(SelectionStash{}.selectionFor(true, {}, candidates).isEmpty());
}

TEST(CalendarNavigationTz, VisibleHoursAndAppointmentLength)
{
    // The hours are all stored for weekday 0, a Monday, while the date below is a Wednesday. The
    // expected ranges still include them, so the weekday plays no part in the visible hours.
    const std::vector<TherapistWithDetails> therapists{
        navWithHours(1, {{{8, 0}, {12, 0}}, {{13, 0}, {17, 30}}}),
        navWithHours(2, {{{6, 15}, {20, 0}}}),
    };
    const DateTime wednesday = navAt(2025, 3, 12, 9);
    struct Case {
        const char* name;
        QList<qint64> selected;
        std::vector<AppointmentWithDetails> appointments;
        CalendarViewMode mode;
        std::optional<HourRange> want;
    };
    // Ranges are whole hours, with the start rounded down and the end up: 6:15 gives 6, 17:30
    // gives 18, and 20:00 stays 20. Appointments of selected therapists widen the range, but only
    // inside the window of the mode: Friday the 14th counts for the week of the 12th and not for
    // its day view. Therapist 9 is not in the list and so brings no hours.
    const Case cases[] = {
        {"end at 17:30 closes at 18", {1}, {}, CalendarViewMode::day, HourRange{8, 18}},
        {"an appointment to 19:15 in the window", {1}, {navAppointment(1, navAt(2025, 3, 12, 18), navAt(2025, 3, 12, 19, 15))},
         CalendarViewMode::day, HourRange{8, 20}},
        {"outside the day view's window", {1}, {navAppointment(1, navAt(2025, 3, 14, 18), navAt(2025, 3, 14, 19, 15))},
         CalendarViewMode::day, HourRange{8, 18}},
        {"inside the week's window", {1}, {navAppointment(1, navAt(2025, 3, 14, 6), navAt(2025, 3, 14, 7))},
         CalendarViewMode::week, HourRange{6, 18}},
        {"another therapist's appointment", {1}, {navAppointment(2, navAt(2025, 3, 12, 18), navAt(2025, 3, 12, 21))},
         CalendarViewMode::day, HourRange{8, 18}},
        {"two therapists", {1, 2}, {}, CalendarViewMode::day, HourRange{6, 20}},
        {"no selection", {}, {}, CalendarViewMode::day, std::nullopt},
        {"a therapist without hours", {9}, {}, CalendarViewMode::day, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(visibleHours(therapists, c.selected, c.appointments, c.mode, wednesday), c.want);
    }
    // Hours from 10:00 to 9:00 enclose nothing, so with no other source there is no range at all.
    const std::vector<TherapistWithDetails> backwards{navWithHours(1, {{{10, 0}, {9, 0}}})};
    EXPECT_EQ(visibleHours(backwards, {1}, {}, CalendarViewMode::day, wednesday), std::nullopt)
        << "an end not after the start keeps the range";

    // The three fixed presets ignore the 15 passed in. The treatment based one and a missing
    // preset return the passed length.
    EXPECT_EQ(appointmentDurationForPreset(u"always_hour"_s, 15), 60);
    EXPECT_EQ(appointmentDurationForPreset(u"always_half_hour"_s, 15), 30);
    EXPECT_EQ(appointmentDurationForPreset(u"always_20_minutes"_s, 15), 20);
    EXPECT_EQ(appointmentDurationForPreset(u"treatment_based"_s, 15), 15);
    EXPECT_EQ(appointmentDurationForPreset(std::nullopt, 60), 60);
}

TEST(CalendarNavigationTz, WhenWeekendsShow)
{
    // The two workers separate the sources: the first has weekly hours on Saturday, the second on
    // Wednesday and, besides, a shift on Sunday 9 March.
    TherapistWithDetails saturdayWorker = navWithHours(1, {{{9, 0}, {12, 0}}}, 5);
    TherapistWithDetails weekdayWorker = navWithHours(2, {{{9, 0}, {12, 0}}}, 2);
    TherapistShift sundayShift;
    sundayShift.date = navAt(2025, 3, 9);
    // Must be added before the workers are copied into the vector below, or the roster case would
    // find no shift.
    weekdayWorker.shifts.push_back(sundayShift);
    const std::vector<TherapistWithDetails> therapists{saturdayWorker, weekdayWorker};
    const std::vector<AppointmentWithDetails> saturdayAppointment{navAppointment(2, navAt(2025, 3, 8, 10), navAt(2025, 3, 8, 11))};
    const std::vector<AppointmentWithDetails> deletedSaturday{navAppointment(2, navAt(2025, 3, 8, 10), navAt(2025, 3, 8, 11), true)};

    struct Case {
        const char* name;
        WeekendInputs inputs;
        QList<qint64> selected;
        std::vector<AppointmentWithDetails> appointments;
        bool want;
    };
    // The practice's setting comes first and beats even Saturday hours. For a main user the switch
    // alone decides, so a Saturday appointment cannot override it. For a therapist's access the
    // data decides: weekly hours in the default mode, shifts in roster mode, and appointments that
    // are not deleted. Therapist 2 gives false by weekly hours and true by roster because of the
    // Sunday shift. Without a selection there is nobody whose data could count.
    const Case cases[] = {
        {"practice shows none", {.officeShowsWeekends = false, .weekendFilterEnabled = true}, {1}, {}, false},
        {"main user, switch on", {.officeShowsWeekends = true, .weekendFilterEnabled = true}, {2}, {}, true},
        {"main user, switch off", {.officeShowsWeekends = true, .weekendFilterEnabled = false}, {1}, saturdayAppointment, false},
        {"therapist with Saturday hours", {.officeShowsWeekends = true, .therapistAccess = true}, {1}, {}, true},
        {"therapist with weekday hours only", {.officeShowsWeekends = true, .therapistAccess = true}, {2}, {}, false},
        {"roster: a Sunday shift", {.officeShowsWeekends = true, .therapistAccess = true, .schedulingMode = SchedulingMode::roster},
         {2}, {}, true},
        {"roster: weekly hours do not count",
         {.officeShowsWeekends = true, .therapistAccess = true, .schedulingMode = SchedulingMode::roster}, {1}, {}, false},
        {"therapist with a Saturday appointment", {.officeShowsWeekends = true, .therapistAccess = true}, {2},
         saturdayAppointment, true},
        {"a deleted one does not count", {.officeShowsWeekends = true, .therapistAccess = true}, {2}, deletedSaturday, false},
        {"nobody selected", {.officeShowsWeekends = true, .therapistAccess = true}, {}, saturdayAppointment, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showWeekends(c.inputs, therapists, c.selected, c.appointments), c.want);
    }
}

TEST(CalendarNavigation, DayHeadTexts)
{
    struct Case {
        const char* name;
        std::optional<QString> note;
        std::optional<QString> holiday;
        std::optional<QString> want;
    };
    // The note is trimmed before it is judged, so one made of spaces counts as missing and leaves
    // no dangling bullet after the holiday. With neither part the result is no value rather than
    // an empty text.
    const Case cases[] = {
        {"holiday and note", u" Praxis zu "_s, u"Karfreitag"_s, u"Karfreitag • Praxis zu"_s},
        {"holiday, note of spaces", u"   "_s, u"Karfreitag"_s, u"Karfreitag"_s},
        {"holiday alone", std::nullopt, u"Karfreitag"_s, u"Karfreitag"_s},
        {"note alone", u"Team-Meeting"_s, std::nullopt, u"Team-Meeting"_s},
        {"spaces on a plain day", u"  "_s, std::nullopt, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dayNoteText(c.note, c.holiday), c.want);
    }
}
