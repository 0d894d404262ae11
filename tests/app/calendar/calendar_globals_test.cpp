// The calendar's shared values and the questions the day heads and tiles ask the main event store.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/calendar/calendar_globals.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/date_time_printer.h"

using namespace Qt::StringLiterals;
using scheduling_test::localMicros;

namespace {

// Builds one row for the store. The status goes in as raw text, so a case can pass a word such as
// "unknown" that no enumerator would allow. The therapist's id is set on the appointment and on
// the joined therapist row, and both have to agree.
AppointmentWithDetails appointment(qint64 id, qint64 therapist, const DateTime& start, int minutes,
                                   const char* status = "planned", bool blocker = false, bool deleted = false)
{
    AppointmentWithDetails details;
    details.appointment.id = id;
    details.appointment.therapistId = therapist;
    // A blocker has patient 0. Other rows get 100 plus their own id, so appointment 4 belongs to
    // patient 104 and no two rows share a patient.
    details.appointment.patientId = blocker ? 0 : 100 + id;
    details.appointment.start = start;
    details.appointment.end = start.add(std::chrono::minutes(minutes));
    details.appointment.status = QString::fromUtf8(status);
    details.appointment.blocker = blocker;
    details.appointment.deleted = deleted;
    details.therapist.id = therapist;
    return details;
}

// Puts the appointments into the main store as they are, deleted ones too.
void fill(CalendarGlobals& globals, std::vector<AppointmentWithDetails> appointments)
{
    // The vector is complete and const before pointers to its elements are taken. Adding rows
    // later could move the elements and leave the payloads pointing at freed memory.
    const auto list = std::make_shared<const std::vector<AppointmentWithDetails>>(std::move(appointments));
    QList<AppointmentEvent> events;
    // Bound by reference on purpose: the payload takes the address of this element, and the
    // address of a loop copy would be dead after the round.
    for (const AppointmentWithDetails& details : *list) {
        const Appointment& a = details.appointment;
        events.append(AppointmentEvent{a.start, a.start, a.end, QString(), QString(), AppointmentPayload(list, &details)});
    }
    // Replaces what the store held, so a second fill in the same test starts from an empty day
    // instead of adding to the first.
    globals.mainEventStore.replaceAll(events);
}

// Puts the times on Wednesday, 12 March 2025, well before the clock change of 30 March, so
// durations and wall times agree.
DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2025, 3, 12, hour, minute);
}

} // namespace

TEST(CalendarGlobalsTz, PeriodTitlesOfTheThreeLayouts)
{
    struct Case {
        const char* name;
        CalendarViewMode mode;
        DateTime date;
        QString title;
    };
    // A week title covers Monday to Sunday and names two months when these differ: 29 January lies
    // in 27 January to 2 February. Nine weeks run from the Monday to 62 days later. From 29
    // September that is 30 November, while 63 days would already give December. From 20 October it
    // is 21 December.
    const Case cases[] = {
        {"a day", CalendarViewMode::day, DateTime::local(2025, 3, 7, 18), u"7. März 2025"_s},
        {"a week over two months", CalendarViewMode::week, DateTime::local(2025, 1, 29), u"Januar 2025 - Februar 2025"_s},
        {"a week in March", CalendarViewMode::week, DateTime::local(2025, 3, 12, 23, 30), u"März 2025"_s},
        {"the week of the clock change", CalendarViewMode::week, DateTime::local(2025, 3, 30, 12), u"März 2025"_s},
        {"nine weeks end 62 days after Monday", CalendarViewMode::weeks, DateTime::local(2025, 3, 5), u"März 2025 - Mai 2025"_s},
        {"nine weeks ending on the last of a month", CalendarViewMode::weeks, DateTime::local(2025, 10, 1),
         u"September 2025 - November 2025"_s},
        {"nine weeks over the autumn change", CalendarViewMode::weeks, DateTime::local(2025, 10, 26, 12),
         u"Oktober 2025 - Dezember 2025"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalendarViewModeFormatter::format(c.mode, c.date), c.title);
    }
    QStringList labels;
    // Label and mode are joined into one text, so a single comparison checks the pairs as well as
    // their order.
    for (const CalendarViewOption& option : CalendarGlobals::viewOptions())
        labels << option.label + u'=' + calendarViewModeText(option.mode);
    EXPECT_EQ(labels, (QStringList{u"Tag=CalendarViewMode.day"_s, u"Woche=CalendarViewMode.week"_s,
                                   u"9 Wochen=CalendarViewMode.weeks"_s}));
}

TEST(CalendarGlobalsTz, ThePastFloorIsThreeMonthsBackWithTheDayCarriedOver)
{
    struct Case {
        const char* name;
        qint64 now;
        DateTime floor;
    };
    // The day number is kept and runs over when the target month is too short: 31 May becomes 31
    // February, which is 3 March in 2025 and 2 March in a leap year. At 00:10 in Berlin it is
    // still 30 May in UTC, so that case fails if the day is not taken in local time. 15 March
    // crosses into the previous year.
    const Case cases[] = {
        {"31 May", localMicros(2025, 5, 31, 18), DateTime::local(2025, 3, 3)},
        {"31 May of a leap year", localMicros(2024, 5, 31, 0, 10), DateTime::local(2024, 3, 2)},
        {"15 March", localMicros(2025, 3, 15, 9), DateTime::local(2024, 12, 15)},
        {"30 June, back into the clock change", localMicros(2025, 6, 30, 12), DateTime::local(2025, 3, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.now);
        const CalendarGlobals globals(clock);
        const DateTime floor = globals.calendarPastFloor();
        EXPECT_EQ(floor, c.floor);
        EXPECT_EQ(floor.hour(), 0) << "local midnight";
    }
}

TEST(CalendarGlobals, BusyIdsArePublishedAsNewSets)
{
    CalendarGlobals globals;
    int told = 0;
    // Counts the notifications, not the ids: adding 5 and 6 in one call must tell the listener
    // once.
    const Subscription listening = globals.statusBusyAppointmentIds.addListener([&] { ++told; });
    globals.markStatusBusy(QList<qint64>{5, 6});
    globals.markStatusBusy(QList<qint64>{5});
    EXPECT_EQ(told, 1) << "marking a busy id again changes nothing";
    // Removing 5 does change the set, so the count goes from 1 to 2 and 6 stays busy.
    globals.unmarkStatusBusy(std::vector<qint64>{5});
    EXPECT_EQ(globals.statusBusyAppointmentIds.value(), (QSet<qint64>{6}));
    EXPECT_EQ(told, 2);
}

TEST(CalendarGlobalsTz, PlannedPastAppointmentsOfADay)
{
    // Noon is the line between past and coming: appointment 5 runs from 11:45 to 12:15 and is not
    // past yet, although it has begun.
    FakeClock clock(localMicros(2025, 3, 12, 12));
    CalendarGlobals globals(clock);
    fill(globals, {
                      appointment(1, 7, at(8), 30),                         // counted
                      appointment(2, 7, at(9), 30, "completed"),            // done
                      appointment(3, 7, at(10), 30, "planned", true),       // blocker
                      appointment(4, 7, at(10, 30), 30, "planned", false, true), // deleted
                      appointment(5, 7, at(11, 45), 30),                    // ends after now
                      appointment(6, 8, at(9), 30),                         // counted for therapist 8
                      appointment(7, 7, at(11), 30, "unknown"),             // reads as planned
                  });
    // The day query itself filters nothing: the deleted row, the blocker and the completed one are
    // among the seven. The exclusions belong to the count.
    EXPECT_EQ(globals.appointmentsOnDay(at(0)).size(), 7u);
    EXPECT_EQ(globals.plannedPastAppointmentsCountForDay(at(0), {}), 0) << "no therapists: nothing counted";
    // Therapist 7 is left with appointments 1 and 7, the latter because an unreadable status
    // counts as planned. Adding therapist 8 brings in appointment 6.
    EXPECT_EQ(globals.plannedPastAppointmentsCountForDay(at(0), {7}), 2);
    EXPECT_EQ(globals.plannedPastAppointmentsCountForDay(at(0), {7, 8}), 3);
    EXPECT_TRUE(globals.hasPlannedAppointmentsForDay(at(0)));

    // Appointment 5 is planned but ends at 12:15, so a false answer here shows that the question
    // is about planned appointments already over, not planned ones in general.
    fill(globals, {appointment(2, 7, at(9), 30, "completed"), appointment(5, 7, at(11, 45), 30)});
    EXPECT_FALSE(globals.hasPlannedAppointmentsForDay(at(0)));
    EXPECT_FALSE(globals.hasPlannedAppointmentsForDay(DateTime::local(2025, 3, 13)));
}

TEST(CalendarGlobalsTz, ResizeNeighboursAreTheSameTherapistsNearestNonOverlappingAppointments)
{
    CalendarGlobals globals;
    const AppointmentWithDetails moved = appointment(1, 7, at(10), 60); // 10:00-11:00
    fill(globals, {
                      moved,
                      appointment(2, 7, at(8), 30),                          // ends 8:30
                      appointment(3, 7, at(9), 30, "planned", true),         // blocker, ends 9:30
                      appointment(4, 7, at(9, 30), 30, "planned", false, true), // deleted, ends 10:00
                      appointment(5, 8, at(9, 45), 15),                      // another therapist
                      appointment(6, 7, at(10, 30), 60),                     // overlaps
                      appointment(7, 7, at(11), 30),                         // adjacent
                      appointment(8, 7, at(12), 30),
                  });
    // The earlier bound is the latest end not after 10:00. The blocker's 9:30 wins over 8:30,
    // while the two rows ending at 10:00 drop out as deleted or another therapist's. The later
    // bound is the earliest start not before 11:00, so an appointment that touches the end counts
    // and the one from 10:30 does not.
    EXPECT_EQ(globals.resizeNeighborsFor(moved), (ResizeNeighbors{at(9, 30), at(11)}));

    // Therapist 9 has no rows in the store, so neither side has a bound and the default value
    // comes back.
    const AppointmentWithDetails alone = appointment(9, 9, at(10), 30);
    EXPECT_EQ(globals.resizeNeighborsFor(alone), ResizeNeighbors{});
}
