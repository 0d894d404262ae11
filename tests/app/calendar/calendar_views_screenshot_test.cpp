// Pictures of the calendar's week, nine-week and month views with a full practice week: five therapists,
// tiles of every size, a blocker, an absence, a meeting, a holiday column and badges.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include "app/ui/office/screens/calendar/day_head.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "app/ui/office/screens/calendar/practice_multi_week_view.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/support/event_loop.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;

namespace calendar_views_screenshot_test {

using scheduling_test::absence;
using scheduling_test::appointment;
using scheduling_test::at;
using scheduling_test::meeting;
using scheduling_test::therapist;
using scheduling_test::workingHour;
using lumrik::test::drainEvents;

// Dates lie in 2025 in local time. With the time left out it gives midnight, so d(3, 26) stands
// for a whole day and d(3, 26, 10, 7) for a moment.
DateTime d(int month, int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, month, day, hour, minute);
}

// The world behind all three pictures. The clock comes first because the scheduler and the globals
// are built from it. The settings hand out pointers to members and lambdas that hold `this`, so a
// PracticeWeek must stay where it is and outlive the views made from it.
struct PracticeWeek {
    // Wednesday 26 March 2025, 10:07; the week of 24 March.
    FakeClock clock{d(3, 26, 10, 7).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    CalendarGlobals globals{clock};
    std::vector<TherapistWithDetails> therapists;
    QList<TherapistMeeting> meetings;

    PracticeWeek()
    {
        const char* names[] = {"Anna", "Ben", "Clara", "David", "Eva"};
        for (int i = 0; i < 5; ++i) {
            // Ids run from 1 to 5 in list order, so a therapist's index is its id minus 1. The
            // appointments and the background painter below rely on that.
            TherapistWithDetails t = therapist(i + 1);
            t.therapist.firstName = QString::fromLatin1(names[i]);
            t.therapist.lastName = u"Keller"_s;
            t.therapist.color = i * 2;
            // Index 2 starts at 10 and index 4 stops at 13, the others work 8 to 17, so the
            // columns show differing free hours.
            for (int day = 0; day < 5; ++day)
                t.workingHours.push_back(workingHour(day, at(i == 2 ? 10 : 8), at(i == 4 ? 13 : 17)));
            therapists.push_back(t);
        }
        // Tuesday 12:00 to 15:00 for index 1, whose tiles at 12:05 and 14:05 overlap the absence.
        therapists[1].absences.push_back(absence(d(3, 25, 12), d(3, 25, 15)));
        TherapistMeeting m = meeting(3, at(13), at(14));
        m.id = 1;
        m.createdAt = d(1, 1);
        meetings = {m};

        QList<AppointmentEvent> events;
        int id = 0;
        // Adds one event with the next free id. The therapist is copied out of the list, so the
        // list must be filled first. The tweak runs before the event is built, so an end changed
        // there would reach the event too.
        const auto add = [&](int therapistIndex, const DateTime& start, int minutes, const char* last, auto&& tweak) {
            auto details = std::make_shared<AppointmentWithDetails>();
            details->appointment.id = ++id;
            details->appointment.therapistId = therapistIndex + 1;
            details->appointment.start = start;
            details->appointment.end = start.add(std::chrono::minutes(minutes));
            details->appointment.createdAt = d(1, 1);
            details->therapist = therapists[std::size_t(therapistIndex)].therapist;
            details->patient.firstName = u"Lena"_s;
            details->patient.lastName = QString::fromUtf8(last);
            tweak(*details);
            events.append(AppointmentEvent{start, start, details->appointment.end, {}, {}, details});
        };
        const auto none = [](AppointmentWithDetails&) {};
        for (int day = 24; day <= 28; ++day) {
            if (day == 27)
                continue; // the holiday below
            // Four days of five therapists with four slots give 80 tiles, and the extras below
            // bring the store to 86.
            for (int t = 0; t < 5; ++t) {
                const int first = t == 2 ? 10 : 8;
                for (int slot = 0; slot < 4; ++slot) {
                    // Slots lie two hours apart and each therapist starts five minutes after the
                    // one before. Index 3 in slot 1 starts at 10:15 and lasts 60 minutes. The
                    // longest tile, 90 minutes, still ends before the next slot.
                    const DateTime start = d(3, day, first + slot * 2, t * 5);
                    add(t, start, 45 + slot * 15, slot % 2 ? "Wagner" : "Schmidt-Hoffmann", [&](AppointmentWithDetails& a) {
                        // Slots that began before 10:00 on the clock's day, or on an earlier day,
                        // get a status: slots 0 and 3 are completed, 1 and 2 stay planned and so
                        // can count as pending. Later slots keep the default.
                        if (day < 26 || (day == 26 && start.hour() < 10))
                            a.appointment.status = slot % 3 == 0 ? u"completed"_s : u"planned"_s;
                        // These three hints fall on different tiles, one of each per filled day,
                        // so no badge hides another.
                        a.appointment.homeVisit = slot == 3 && t == 0;
                        a.anamnesisMissing = slot == 1 && t == 3;
                        a.isFirstAppointment = slot == 0 && t == 1;
                    });
                }
            }
        }
        // Overlaps give narrow tiles of every size.
        for (int n = 0; n < 4; ++n)
            add(3, d(3, 24, 8, n * 5), 60, "Neumann", none);
        // Starts at 15:00, while the same therapist's last regular tile runs from 14:00 to 15:30,
        // so the blocker shares its width with a tile.
        add(0, d(3, 28, 15, 0), 60, "", [](AppointmentWithDetails& a) {
            a.appointment.blocker = true;
            a.appointment.note = u"Fortbildung"_s;
        });
        // Lies within the therapist's regular tile from 10:20 to 11:20, so the held mail badge
        // appears on a narrow tile.
        add(4, d(3, 26, 10, 30), 30, "Vogel", [](AppointmentWithDetails& a) { a.hasHeldMail = true; });
        // The store gets the finished list in one go, before any view is built on it.
        globals.mainEventStore.replaceAll(events);
    }

    // Each call gives a fresh settings object, but all of them share this world's clock, scheduler
    // and data.
    PracticeWeekViewSettings settings()
    {
        PracticeWeekViewSettings s;
        s.focusedDate = d(3, 26);
        s.firstHour = 7;
        s.lastHour = 19;
        s.minDate = d(1, 1);
        s.maxDate = d(12, 31);
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.cycleAppointmentStatus = [](const AppointmentWithDetails&) {};
        // The head is made without a parent, so whoever calls the builder has to take it over.
        s.dayHeaderBuilder = [this](const DateTime& day) -> QWidget* {
            DayHeadOptions o;
            o.date = day;
            // Just the day of the month is compared here and for the holiday below. That is enough
            // for the weeks shown, 17 March to 13 April, in which the 26th and the 27th occur
            // once.
            o.note = day.day() == 26 ? u"Praxis ab 16 Uhr geschlossen"_s : QString();
            o.pendingCount = globals.plannedPastAppointmentsCountForDay(day, {1, 2, 3, 4, 5});
            o.clock = &clock;
            o.scheduler = &scheduler;
            return new DayHead(o);
        };
        // The fixed 1400 matches the width the week views are resized to, and the label's form
        // depends on it.
        s.paintHourLabel = [](QPainter& p, const QRectF& r, const DateTime& hour) { TimeLineElement::paint(p, r, hour, 1400); };
        s.paintDayBackground = [this](QPainter& p, const QRectF& r, const DateTime& day, const QList<qint64>& columns, double hpm) {
            GhostDayInput input;
            input.date = day;
            input.isHoliday = day.day() == 27;
            // Must equal firstHour above, or the painted background would be shifted against the
            // hour grid.
            input.startHour = 7;
            input.minuteHeight = hpm;
            input.meetings = meetings;
            // The pointers lead into `therapists`, which must not grow or shrink while the input
            // is in use.
            for (const qint64 id : columns)
                input.columns.push_back(&therapists[std::size_t(id - 1)]);
            // The neighbouring days are taken to show the same columns: with ids 1 to 5, the day
            // before ends with 5 and the day after begins with 1. With no columns both stay unset,
            // as back() and front() need an element.
            if (!input.columns.empty()) {
                input.previousDayLast = input.columns.back();
                input.nextDayFirst = input.columns.front();
            }
            const auto onDay = globals.appointmentsOnDay(day);
            input.appointments.assign(onDay.begin(), onDay.end());
            GhostCalendarDetector::paint(p, r, input);
        };
        s.selectedTherapistIds = {1, 2, 3, 4, 5};
        return s;
    }
};

// Beside the test binary, where the program tests leave theirs.
QString screenshotPath(const char* name)
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir + u'/' + QString::fromLatin1(name);
}

// The widget is shown and its queued events are run before the grab, so that layout and pending
// updates are in the picture. A null image ends this helper but not the calling test, which goes
// on to the next view.
void save(QWidget& widget, const char* name)
{
    widget.show();
    drainEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(lumrik::test::saveAudited(image, &widget, screenshotPath(name)));
}

TEST(CalendarViewsScreenshotTz, WeekNineWeeksAndMonth)
{
    // Declared before the views, so it is destroyed after them.
    PracticeWeek w;
    PracticeWeekView week(w.settings(), w.globals, nullptr);
    week.resize(1400, 900);
    save(week, "calendar_week_view.png");

    // The four dates are Mondays. Appointments exist in the week of 24 March alone, so the other
    // blocks show a calendar without tiles.
    PracticeMultiWeekView nine({d(3, 17), d(3, 24), d(3, 31), d(4, 7)}, w.settings(), w.globals, nullptr);
    nine.resize(1400, 900);
    save(nine, "calendar_nine_week_view.png");

    MonthGridCalendar month({.initialMonth = d(3, 26),
                             .showWeekends = true,
                             .headerHeight = 28,
                             .paintDayCell = [](QPainter& p, const QRectF& r, const MonthGridCell& cell) {
                                 p.setRenderHint(QPainter::Antialiasing);
                                 // A circle 36 px wide around the cell's centre: half of it, 18,
                                 // is taken off on both axes.
                                 const QRectF circle(r.center() - QPointF(18, 18), QSizeF(36, 36));
                                 QColor fill = cell.isToday ? ThemeHelpers::primaryColor() : ThemeHelpers::secondaryColor();
                                 // Days of the neighbouring months are painted at about half
                                 // opacity.
                                 fill.setAlpha(cell.isInMonth ? 255 : 128);
                                 p.setPen(Qt::NoPen);
                                 p.setBrush(fill);
                                 p.drawEllipse(circle);
                                 p.setPen(ThemeHelpers::onSecondary());
                                 p.drawText(circle, Qt::AlignCenter, QString::number(cell.date.day()));
                             },
                             .paintWeekdayHeader = [](QPainter& p, const QRectF& r, int index) {
                                 // Index 0 is Monday, and the index must stay within 0 to 6.
                                 static const char* names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
                                 p.drawText(r, Qt::AlignCenter, QString::fromLatin1(names[index]));
                             },
                             .onMonthChanged = {},
                             .onDayTapped = {},
                             .clock = &w.clock,
                             .scheduler = &w.scheduler});
    month.resize(300, 280);
    save(month, "calendar_month_grid.png");
}

} // namespace calendar_views_screenshot_test
