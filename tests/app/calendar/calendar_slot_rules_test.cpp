// The slot layer's rules: pointer position to slot and column, why a slot cannot be booked (in their
// order), what a click leads to, how far a drag-create reaches and where a dragged appointment may land.
#include <memory>

#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/calendar_slot_rules.h"
#include "tests/app/scheduling/scheduling_fixtures.h"

using namespace Qt::StringLiterals;

namespace calendar_slot_rules_test {

using scheduling_test::absence;
using scheduling_test::appointment;
using scheduling_test::at;
using scheduling_test::meeting;
using scheduling_test::shift;
using scheduling_test::therapist;
using scheduling_test::workingHour;
using namespace slot_rules;

// The weekday matters: working hours and meetings are stored by weekday with Monday as 0, so this
// date matches entries with day 2.
const DateTime kWednesday = DateTime::local(2025, 3, 5);

// A time on the same Wednesday, so the cases can give just hour and minute.
DateTime wed(int hour, int minute = 0)
{
    return DateTime::local(2025, 3, 5, hour, minute);
}

// Monday to Friday 08:00–17:00.
TherapistWithDetails weekdays(qint64 id, const char* roles = "physiotherapist")
{
    TherapistWithDetails t = therapist(id, roles);
    // Days 0 to 4 are Monday to Friday. Saturday and Sunday stay without hours, and the holiday
    // cases rely on the missing Sunday.
    for (int day = 0; day < 5; ++day)
        t.workingHours.push_back(workingHour(day, at(8), at(17)));
    return t;
}

// Wraps a copy of the appointment in the shared, read-only form a SlotDay holds; the other details
// keep their defaults.
std::shared_ptr<const AppointmentWithDetails> item(const Appointment& a)
{
    auto d = std::make_shared<AppointmentWithDetails>();
    d->appointment = a;
    return d;
}

// Owns the data a SlotDay is built from. The day points into the therapists vector, so the fixture
// must outlive it and the vector must not change while the day is in use. Appointments are copied,
// so a later change to them does not reach a day already built.
struct DayFixture {
    std::vector<TherapistWithDetails> therapists;
    std::vector<Appointment> appointments;
    bool holiday = false;
    SchedulingMode mode = SchedulingMode::fixed;

    SlotDay day() const
    {
        SlotDay d;
        d.date = kWednesday;
        d.isHoliday = holiday;
        d.mode = mode;
        d.defaultDurationMinutes = 30;
        // The loop variable has to be a reference: the address of a copy would dangle after each
        // pass.
        for (const TherapistWithDetails& t : therapists)
            d.therapists.push_back(&t);
        for (const Appointment& a : appointments)
            d.appointments.push_back(item(a));
        return d;
    }
};

// The pixel position is divided by the pixels per minute, counted from 07:00 and rounded down to
// the half hour. Positions before the grid's start or at midnight and later give no slot.
TEST(CalendarSlotRulesTz, PositionToSlot)
{
    struct Case {
        double minuteHeight;
        double y;
        std::optional<DateTime> expected;
    };
    // At 2 px per minute y 59 is 29.5 minutes and still 07:00, while 60 is 30 minutes and 07:30.
    // At 1 px per minute 1019 is 23:59, which rounds down to 23:30, and 1020 is already midnight.
    const Case cases[] = {
        {2.0, 59, wed(7)},
        {2.0, 60, wed(7, 30)},
        {1.0, 59, wed(7, 30)},
        {1.0, 60, wed(8)},
        {1.0, 0, wed(7)},
        {1.0, -5, std::nullopt},    // above the grid: no slot, though the snapped minute is 06:30
        {1.0, 1020, std::nullopt},  // 24:00
        {1.0, 1019, wed(23, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minuteHeight << " px/min, y " << c.y);
        const SlotGrid grid{.date = kWednesday, .minuteHeight = c.minuteHeight, .startHour = 7, .slotMinutes = 30};
        EXPECT_EQ(computeTime(grid, c.y), c.expected);
    }
}

TEST(CalendarSlotRules, PositionToColumnIsClamped)
{
    // 300 px over three columns gives 100 px each, so 99.9 is still column 0 and 100 is column 1.
    // Positions outside land in the nearest edge column: -10 in 0, 500 in 2.
    const std::pair<double, std::optional<int>> cases[] = {{-10, 0}, {0, 0}, {99.9, 0}, {100, 1}, {299, 2}, {500, 2}};
    for (const auto& [x, column] : cases)
        EXPECT_EQ(computeTherapist(x, 300, 3), column) << x;
    // Without therapists there is no column to clamp to, so the answer is none and not 0.
    EXPECT_EQ(computeTherapist(10, 300, 0), std::nullopt);
}

// Each therapist is set up for one reason, and the first that applies is returned: missing hours
// for the mode, then absence, then a slot outside working time or on a holiday, with a meeting's
// title for an otherwise workable slot.
TEST(CalendarSlotRulesTz, BlockReasonsInTheirOrder)
{
    TherapistWithDetails noHours = therapist(2);
    TherapistWithDetails absent = weekdays(3);
    // The absence lies inside the working hours, so the 10:00 case shows that it is reported
    // although the therapist would be working.
    absent.absences.push_back(absence(wed(9), wed(12)));
    TherapistWithDetails withMeeting = weekdays(4);
    withMeeting.meetings.push_back(meeting(2, at(12), at(13)));
    withMeeting.meetings.back().title = u"  Teamrunde "_s;
    // A weekly meeting blocks only days on or after its creation, so this date lies well before
    // the tested Wednesday.
    withMeeting.meetings.back().createdAt = DateTime::local(2025, 1, 1);
    TherapistWithDetails untitledMeeting = weekdays(5);
    untitledMeeting.meetings.push_back(meeting(2, at(12), at(13)));
    // A title of blanks is empty after trimming, so the general word is shown in its place.
    untitledMeeting.meetings.back().title = u" "_s;
    untitledMeeting.meetings.back().createdAt = DateTime::local(2025, 1, 1);
    TherapistWithDetails laterMeeting = weekdays(6);
    laterMeeting.meetings.push_back(meeting(2, at(12), at(13)));
    // Created on the day after the tested one, so the meeting does not yet block it.
    laterMeeting.meetings.back().createdAt = DateTime::local(2025, 3, 6);
    TherapistWithDetails deletedMeeting = weekdays(7);
    deletedMeeting.meetings.push_back(meeting(2, at(12), at(13), true));
    deletedMeeting.meetings.back().createdAt = DateTime::local(2025, 1, 1);
    TherapistWithDetails sundays = weekdays(8);
    // On a holiday the Sunday hours apply instead of those of the weekday, so this therapist can
    // be booked from 9 to 12 on a holiday Wednesday.
    sundays.workingHours.push_back(workingHour(6, at(9), at(12)));
    TherapistWithDetails rostered = therapist(9);
    rostered.shifts.push_back(shift(kWednesday, at(8), at(12)));
    TherapistWithDetails rosteredElsewhere = therapist(10);
    // This shift is on Thursday: the therapist has a roster, but nothing on the tested day. That
    // separates "no hours yet" from "not working today".
    rosteredElsewhere.shifts.push_back(shift(DateTime::local(2025, 3, 6), at(8), at(12)));

    DayFixture fixture;
    fixture.therapists = {weekdays(1), noHours, absent, withMeeting, untitledMeeting, laterMeeting, deletedMeeting,
                          sundays, rostered, rosteredElsewhere};
    struct Case {
        const char* name;
        qint64 therapistId;
        DateTime start;
        bool holiday;
        SchedulingMode mode;
        std::optional<QString> reason;
    };
    const auto fixed = SchedulingMode::fixed;
    const auto roster = SchedulingMode::roster;
    // The whole slot has to fit: 16:45 plus 30 minutes ends at 17:15, past 17:00. Ranges that only
    // touch do not collide, so 11:30 to 12:00 is free before the meeting at 12:00. In roster mode
    // a holiday is named only when the day has no shift; with one, the missing shift is the
    // reason.
    const Case cases[] = {
        {"no details", 99, wed(9), false, fixed, u"Keine Arbeitszeit"_s},
        {"no hours for the mode", 2, wed(9), false, fixed, u"Noch keine Arbeitszeiten"_s},
        {"absent", 3, wed(10), false, fixed, u"Urlaub"_s},
        {"working time", 1, wed(9), false, fixed, std::nullopt},
        {"before the hours", 1, wed(7, 30), false, fixed, u"Keine Arbeitszeit"_s},
        {"reaching past the end", 1, wed(16, 45), false, fixed, u"Keine Arbeitszeit"_s},
        {"holiday without Sunday hours", 1, wed(9), true, fixed, u"Feiertag"_s},
        {"holiday on Sunday hours", 8, wed(9), true, fixed, std::nullopt},
        {"holiday outside Sunday hours", 8, wed(13), true, fixed, u"Feiertag"_s},
        {"meeting title trimmed", 4, wed(12, 15), false, fixed, u"Teamrunde"_s},
        {"meeting touching the slot", 4, wed(11, 30), false, fixed, std::nullopt},
        {"meeting without title", 5, wed(12), false, fixed, u"Meeting"_s},
        {"meeting created after the day", 6, wed(12), false, fixed, std::nullopt},
        {"deleted meeting", 7, wed(12), false, fixed, std::nullopt},
        {"shift covers", 9, wed(9), false, roster, std::nullopt},
        {"outside the shift", 9, wed(13), false, roster, u"Keine Schicht"_s},
        {"holiday without shifts", 10, wed(9), true, roster, u"Feiertag"_s},
        {"holiday outside a shift", 9, wed(13), true, roster, u"Keine Schicht"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode and holiday belong to the day, so it is built anew for each row.
        fixture.holiday = c.holiday;
        fixture.mode = c.mode;
        // Only the id is filled in: the therapist's hours are looked up in the day by it. For id
        // 99 the day has no entry.
        Therapist t;
        t.id = c.therapistId;
        EXPECT_EQ(scheduleBlockReason(fixture.day(), t, c.start, 30), c.reason);
    }
}

// A booked appointment is reported before missing working time. Only a sport therapist may be
// booked in parallel, and only when it is asked for; the appointment is then passed over and the
// schedule alone decides.
TEST(CalendarSlotRulesTz, TakenSlotsAndParallelBookings)
{
    DayFixture fixture;
    fixture.therapists = {weekdays(1), weekdays(2, "sport_therapist")};
    // The arguments are id, patient, therapist, start and minutes. The one at 11:00 stands last so
    // that back() below marks exactly that one as deleted.
    fixture.appointments = {appointment(1, 10, 1, wed(9), 30), appointment(2, 11, 2, wed(9), 30),
                            appointment(4, 13, 1, wed(18), 30), appointment(5, 14, 2, wed(18), 30),
                            appointment(3, 12, 1, wed(11), 30)};
    fixture.appointments.back().deleted = true;
    // Built after the deletion mark is set, because the day copies the appointments.
    const SlotDay day = fixture.day();
    const Therapist physio = fixture.therapists[0].therapist;
    const Therapist sport = fixture.therapists[1].therapist;
    struct Case {
        const char* name;
        Therapist therapist;
        DateTime start;
        bool allowParallel;
        std::optional<QString> reason;
    };
    // The booking from 9:00 to 9:30 leaves 8:30 and 9:30 free, as touching ends do not overlap. At
    // 18:00 the physiotherapist's slot is taken, but the sport therapist's parallel booking skips
    // the appointment and meets the missing hours instead.
    const Case cases[] = {
        {"appointment there", physio, wed(9), false, u"Belegt"_s},
        {"one ending at the start", physio, wed(9, 30), false, std::nullopt},
        {"one starting at the end", physio, wed(8, 30), false, std::nullopt},
        {"deleted one", physio, wed(11), false, std::nullopt},
        {"physiotherapist, parallel asked", physio, wed(9), true, u"Belegt"_s},
        {"sport therapist, parallel asked", sport, wed(9), true, std::nullopt},
        {"sport therapist, no modifier", sport, wed(9), false, u"Belegt"_s},
        {"one booked after hours", physio, wed(18), false, u"Belegt"_s},
        {"after hours, free", physio, wed(19), false, u"Keine Arbeitszeit"_s},
        {"sport therapist after hours, parallel asked", sport, wed(18), true, u"Keine Arbeitszeit"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unavailabilityReason(day, c.therapist, c.start, c.allowParallel, 30), c.reason);
    }
}

// The click's result is derived from the reason text itself, so these strings have to match the
// ones the block rules return.
TEST(CalendarSlotRules, ReasonsDecideWhatAClickDoes)
{
    struct Case {
        std::optional<QString> reason;
        bool modifier;
        SlotOutcome outcome;
    };
    // The modifier changes a free slot and one outside the hours into the chooser, but it does not
    // get past missing hours, an absence, a booking or a meeting. A meeting arrives as its own
    // title, so a text that is none of the fixed reasons leads to the meeting dialog.
    const Case cases[] = {
        {std::nullopt, false, SlotOutcome::create},
        {std::nullopt, true, SlotOutcome::chooser},
        {u"Keine Arbeitszeit"_s, false, SlotOutcome::confirmOutsideHours},
        {u"Feiertag"_s, true, SlotOutcome::chooser},
        {u"Keine Schicht"_s, false, SlotOutcome::confirmOutsideHours},
        {u"Noch keine Arbeitszeiten"_s, true, SlotOutcome::workingHoursPrompt},
        {u"Urlaub"_s, true, SlotOutcome::absenceToast},
        {u"Belegt"_s, true, SlotOutcome::nothing},
        {u"Teamrunde"_s, true, SlotOutcome::meetingDialog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activationOutcome(c.reason, c.modifier), c.outcome) << c.reason.value_or(u"-"_s).toStdString() << c.modifier;
    // Missing working time has a sentence of its own, while the holiday is put in brackets into a
    // general one.
    EXPECT_EQ(outsideHoursText(u"Anna Berg"_s, u"Keine Arbeitszeit"_s),
              u"Anna Berg hat zu dieser Zeit keine Arbeitszeit. Möchtest du trotzdem einen Termin erstellen?"_s);
    EXPECT_EQ(outsideHoursText(u"Anna Berg"_s, u"Feiertag"_s),
              u"Anna Berg ist zu dieser Zeit nicht verfügbar (Feiertag). Möchtest du trotzdem einen Termin erstellen?"_s);
}

// The length runs from the start to the end of the 15-minute step under the pointer. It stops at
// the next appointment or meeting and never falls below the default of 30 minutes.
TEST(CalendarSlotRulesTz, DragCreateLength)
{
    DayFixture fixture;
    fixture.therapists = {weekdays(1)};
    fixture.therapists[0].meetings.push_back(meeting(2, at(15), at(16)));
    // The creation date lies before the tested day; otherwise the meeting would not count and
    // could not limit the drag.
    fixture.therapists[0].meetings.back().createdAt = DateTime::local(2025, 1, 1);
    // The one at 8:00 lies before the starts in the table, so it must not limit them. The one at
    // 10:30 is the next booking for a start at 9:00.
    fixture.appointments = {appointment(1, 10, 1, wed(10, 30), 30), appointment(2, 10, 1, wed(8), 30)};
    const SlotDay day = fixture.day();
    const Therapist t = fixture.therapists[0].therapist;
    struct Case {
        const char* name;
        DateTime start;
        int pointerMinute;
        int minutes;
    };
    // At 9:45 the step reaches to 10:00, so 60 minutes. A pointer at 12:00 is cut at 10:30, so 90.
    // From 10:15 only 15 minutes are free, yet the default of 30 stays. From 13:00 the meeting at
    // 15:00 allows 120.
    const Case cases[] = {
        {"upward: the default", wed(9), 8 * 60, 30},
        {"the anchor slot", wed(9), 9 * 60, 30},
        {"down to 09:45", wed(9), 9 * 60 + 45, 60},
        {"past the next appointment", wed(9), 12 * 60, 90},
        {"next appointment right after: still the default", wed(10, 15), 11 * 60, 30},
        {"up to the meeting", wed(13), 17 * 60, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(createDuration(day, t, c.start, c.pointerMinute, 15), c.minutes);
    }
    EXPECT_EQ(maxCreateDurationMinutes(day, t, wed(11)), 4 * 60) << "to the meeting at 15:00";
}

// A move is checked against the target therapist's bookings and hours and also against the
// patient's other appointments, whoever they are with. The moved appointment itself is left out.
TEST(CalendarSlotRulesTz, MoveTargets)
{
    DayFixture fixture;
    fixture.therapists = {weekdays(1), weekdays(2)};
    // Patient 10 has two appointments, at 9:00 with the first therapist and at 11:00 with the
    // second. The second one is what blocks a move of the first to 11:00.
    fixture.appointments = {appointment(1, 10, 1, wed(9), 30), appointment(2, 11, 1, wed(10), 30),
                            appointment(3, 10, 2, wed(11), 30)};
    const SlotDay day = fixture.day();
    AppointmentWithDetails moved;
    moved.appointment = fixture.appointments[0];
    const Therapist first = fixture.therapists[0].therapist;
    const Therapist second = fixture.therapists[1].therapist;
    struct Case {
        const char* name;
        DateTime start;
        Therapist target;
        bool conflict;
        QString refusal;
    };
    // 9:15 overlaps the appointment's own old range until 9:30 and is still allowed. At 11:00 the
    // first therapist is free, so only the patient's other appointment can refuse the move.
    const Case cases[] = {
        {"its own former range", wed(9, 15), first, false, {}},
        {"another appointment of the therapist", wed(10), first, true,
         u"Termin nicht verschoben: T1 Therapeut hat zu dieser Zeit schon einen Termin."_s},
        {"free time of another therapist", wed(9), second, false, {}},
        {"the same patient elsewhere at that time", wed(11), first, true,
         u"Termin nicht verschoben: Der Patient hat zu dieser Zeit schon einen anderen Termin."_s},
        {"outside the hours", wed(18), second, true,
         u"Termin nicht verschoben: T2 Therapeut hat zu dieser Zeit keine Arbeitszeit."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The yes-or-no answer and the explained refusal are checked on the same input, so the two
        // cannot drift apart: a conflict has a text, and no conflict has none.
        EXPECT_EQ(hasDragConflict(day, moved, c.start, c.target), c.conflict);
        // No refusal becomes an empty string here, which is what the allowed rows expect.
        EXPECT_EQ(dragRefusal(day, moved, c.start, c.target).value_or(QString()), c.refusal);
    }
}

// A drop on an absence or a holiday says so; the absence wins over the working time it lies in.
TEST(CalendarSlotRulesTz, RefusedMovesOnAbsencesAndHolidaysSayWhy)
{
    struct Case {
        const char* name;
        bool holiday;
        bool absent;
        QString refusal;
    };
    const Case cases[] = {
        {"absent in working time", false, true,
         u"Termin nicht verschoben: T1 Therapeut ist zu dieser Zeit abwesend (Urlaub oder Krankheit)."_s},
        {"a holiday without Sunday hours", true, false,
         u"Termin nicht verschoben: An diesem Feiertag arbeitet T1 Therapeut zu dieser Zeit nicht."_s},
    };
    // The appointment at 9:00 is dropped at 14:00, inside the normal working hours and away from
    // other bookings, so the absence or the holiday is the only thing left to refuse it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayFixture fixture;
        fixture.therapists = {weekdays(1)};
        if (c.absent)
            fixture.therapists[0].absences.push_back(absence(wed(8), wed(17)));
        fixture.holiday = c.holiday;
        fixture.appointments = {appointment(1, 10, 1, wed(9), 30)};
        // The day is taken after the absence and the holiday are set, since it copies the holiday
        // flag and points at the therapist.
        const SlotDay day = fixture.day();
        AppointmentWithDetails moved;
        moved.appointment = fixture.appointments[0];
        EXPECT_EQ(dragRefusal(day, moved, wed(14), fixture.therapists[0].therapist).value_or(QString()), c.refusal);
    }
}

} // namespace calendar_slot_rules_test
