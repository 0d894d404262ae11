// The office week view over the main event store, on the fake clock: therapist columns, the vertical scale
// from the window's height, which tiles may cycle their status, and the week-number corner.
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include <QLabel>

#include "app/ui/office/screens/calendar/practice_multi_week_view.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace practice_week_view_test {

using lumrik::test::drainEvents;

DateTime d(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateTime::local(year, month, day, hour, minute);
}

// The therapist's id goes on both the appointment and the joined therapist, so the two never
// disagree in these tests. The event's end is read back from the appointment for the same reason.
AppointmentEvent appointmentAt(qint64 id, qint64 therapist, const DateTime& start, int minutes = 30)
{
    auto details = std::make_shared<AppointmentWithDetails>();
    details->appointment.id = id;
    details->appointment.therapistId = therapist;
    details->appointment.start = start;
    details->appointment.end = start.add(std::chrono::minutes(minutes));
    details->therapist.id = therapist;
    details->patient.firstName = u"Anna"_s;
    details->patient.lastName = u"Berg"_s;
    return AppointmentEvent{start, start, details->appointment.end, {}, {}, details};
}

// The clock has to stay the first member: members are built in the order they are declared, and
// the scheduler and the globals are built from it. The settings carry pointers to the clock and
// the scheduler, so a world has to outlive its views.
struct WeekWorld {
    // Wednesday 26 March 2025, 10:07.
    FakeClock clock{d(2025, 3, 26, 10, 7).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    CalendarGlobals globals{clock};

    PracticeWeekViewSettings settings()
    {
        PracticeWeekViewSettings s;
        s.focusedDate = d(2025, 3, 26);
        s.minDate = d(2024, 1, 1);
        s.maxDate = d(2026, 12, 31);
        s.clock = &clock;
        s.scheduler = &scheduler;
        // Does nothing, but leaves the callback set, so the status checks run against a view that
        // has an action to offer.
        s.cycleAppointmentStatus = [](const AppointmentWithDetails&) {};
        return s;
    }
};

TEST(PracticeWeekViewTz, ColumnsFollowSelectionOrTheDaysTherapists)
{
    WeekWorld w;
    // Both appointments start at the same time and are stored with therapist 7 first, yet the
    // columns come out by ascending id as 3, 7.
    w.globals.mainEventStore.replaceAll({appointmentAt(1, 7, d(2025, 3, 26, 9)), appointmentAt(2, 3, d(2025, 3, 26, 9))});
    PracticeWeekView view(w.settings(), w.globals, nullptr);
    EXPECT_EQ(view.columnIdsFor(d(2025, 3, 26)), (QList<qint64>{3, 7}));
    EXPECT_TRUE(view.columnIdsFor(d(2025, 3, 27)).isEmpty());

    PracticeWeekViewSettings selected = w.settings();
    // A selection replaces the therapists found in the day's events. 27 March has no appointments
    // and still shows 3 and 9, sorted although they were chosen as 9, 3.
    selected.selectedTherapistIds = {9, 3};
    PracticeWeekView chosen(selected, w.globals, nullptr);
    EXPECT_EQ(chosen.columnIdsFor(d(2025, 3, 27)), (QList<qint64>{3, 9}));
}

TEST(PracticeWeekViewTz, ScalesToTheWindowAndGuardsTheStatusAction)
{
    struct Case {
        const char* name;
        int height, first, last;
        double want;
    };
    // Ten hours are 600 minutes, so 1200 px less 105 px gives 1.825 px a minute. Twelve hours in
    // 700 px would give 595 / 720, about 0.83, and the minimum of 1.5 applies instead.
    const Case cases[] = {
        {"700 px, 7–19: the minimum", 700, 7, 19, 1.5},
        {"1200 px, 8–18", 1200, 8, 18, (1200.0 - 105) / 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeekWorld w;
        PracticeWeekViewSettings s = w.settings();
        s.firstHour = c.first;
        s.lastHour = c.last;
        PracticeWeekView view(s, w.globals, nullptr);
        view.resize(1400, c.height);
        view.show();
        // The scale follows the real height of the widget, so it is read only after the view is
        // shown and its pending events have run.
        drainEvents();
        EXPECT_DOUBLE_EQ(view.heightPerMinute(), c.want);
        // The timeline draws with its own configuration, which has to hold the same scale as the
        // view reports.
        EXPECT_DOUBLE_EQ(view.timeline()->config().heightPerMinute, c.want);
    }

    WeekWorld w;
    PracticeWeekView view(w.settings(), w.globals, nullptr);
    // The clock stands at 10:07. An appointment at 11:00 is refused although it is on the same
    // day, so the start time decides and not the date.
    EXPECT_FALSE(view.hasStatusAction(*appointmentAt(1, 3, d(2025, 3, 26, 11)).payload)) << "starts later today";
    EXPECT_TRUE(view.hasStatusAction(*appointmentAt(2, 3, d(2025, 3, 26, 10)).payload)) << "has started";
}

TEST(PracticeWeekViewTz, WeekNumberInTheCorner)
{
    WeekWorld w;
    PracticeWeekViewSettings s = w.settings();
    // 31 December 2025 is a Wednesday whose week holds Thursday 1 January 2026. By the ISO rule
    // that makes it week 1 of the new year, not week 53 of the old one.
    s.focusedDate = d(2025, 12, 31);
    PracticeWeekView view(s, w.globals, nullptr);
    view.resize(1400, 900);
    view.show();
    drainEvents();
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"KW\n1"_s)) << texts.join(u" | "_s).toStdString();
}

TEST(PracticeMultiWeekViewTz, TitlesAndScrollsInStep)
{
    WeekWorld w;
    PracticeWeekViewSettings s = w.settings();
    s.firstHour = 6;
    s.lastHour = 20;
    // Each block is given the Monday of its week, and the titles run from there to Friday, as from
    // 3.3. to 7.3.
    PracticeMultiWeekView view({d(2025, 3, 3), d(2025, 3, 10), d(2025, 3, 17)}, s, w.globals, nullptr);
    EXPECT_EQ(view.titles(), (QList<QString>{u"3.3. – 7.3."_s, u"10.3. – 14.3."_s, u"17.3. – 21.3."_s}));
    view.resize(1600, 700);
    view.show();
    drainEvents();

    // 08:00 is two hours below the first hour.
    const double eight = 120 * view.blocks()[1]->heightPerMinute();
    // The middle block is scrolled, so the offset has to reach a neighbour on either side.
    // Fourteen hours at 1.5 px a minute would be 1260 px high, which leaves room in a 700 px
    // window for an offset of 180 px.
    view.blocks()[1]->timeline()->setVerticalOffset(eight);
    for (const PracticeWeekView* block : view.blocks())
        EXPECT_DOUBLE_EQ(block->timeline()->verticalOffset(), eight);
}

} // namespace practice_week_view_test
