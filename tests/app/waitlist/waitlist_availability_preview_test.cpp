// The editor's availability preview as shown: how many week grids and days, its height from the visible
// hours, and where the painted "Verfügbar" boxes land (pixels of the day columns).

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/office/screens/waitlist/waitlist_availability_preview.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Lies well within the limits of redAt: red is 192, above 150, and green and blue are 16, below
// 100.
const QColor kRed(0xC0, 0x10, 0x10);

struct PreviewWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    KitWindow window{1300, 500};
    WaitlistAvailabilityPreview* preview = nullptr;

    // The clock is set to now in the initialiser list, so the scheduler and the preview see the
    // test's date from the start.
    explicit PreviewWorld(const DateTime& now, WaitlistAvailabilityPreview::Values values)
        : clock(now.microsecondsSinceEpoch())
    {
        preview = window.add(new WaitlistAvailabilityPreview(std::move(values), clock, scheduler));
        window.show();
    }

    // Lists the dates in display order, week by week and column by column, so its size is the
    // number of day columns over all grids.
    QList<DateTime> shownDates() const
    {
        QList<DateTime> dates;
        for (TimelineCalendarViewBase* week : preview->weeks()) {
            for (TimelineDayColumnBase* column : week->dayColumns())
                dates.append(column->date());
        }
        return dates;
    }

    // Compares dates without the time of day. The result is null for a day that has no column,
    // such as a hidden Saturday.
    TimelineDayColumnBase* column(const DateTime& day) const
    {
        for (TimelineCalendarViewBase* week : preview->weeks()) {
            for (TimelineDayColumnBase* column : week->dayColumns()) {
                if (column->date().dateOnly() == day.dateOnly())
                    return column;
            }
        }
        return nullptr;
    }

    // Whether the column shows a red box at that time of day.
    bool redAt(const DateTime& day, int hour, int minute = 0) const
    {
        // A day without a column counts as not red, so a false result can mean either an empty
        // spot or a day that is not shown.
        TimelineDayColumnBase* shown = column(day);
        if (!shown)
            return false;
        const QImage image = shown->grab().toImage();
        // Minutes since the first visible hour, scaled to pixels: with startHour 8, 16:00 lies 480
        // minutes down. The clamp below keeps a time at the edge of the window inside the image.
        const int y = int(((hour - preview->startHour()) * 60 + minute) * WaitlistAvailabilityPreview::kHeightPerMinute);
        const QColor pixel = image.pixelColor(image.width() - 4, std::clamp(y, 0, image.height() - 1));
        // Limits instead of an exact match, so a somewhat lighter or darker red still counts.
        return pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100;
    }
};

DateTime day(int month, int dayOfMonth, int hour = 0)
{
    return DateTime::local(2026, month, dayOfMonth, hour);
}

} // namespace

TEST(WaitlistAvailabilityPreview, ShowsOneOrTwoWeeksOfTheVisibleHours)
{
    struct Case {
        const char* name;
        DateTime now;
        // Counted from today and not from Monday: 3 days from Saturday the 7th reach Monday the
        // 9th and need a second grid, while 3 days from Monday the 2nd stay within one.
        int days;
        int startHour;
        int endHour;
        bool weekends;
        int weeks;
        int shownDays;
        // Differs from startHour and endHour only in the last case, where 23 to 5 comes out as 22
        // to 24.
        int wantStart;
        int wantEnd;
    };
    // 02.03.2026 is a Monday, 07.03.2026 a Saturday.
    const Case cases[] = {
        {"3 days from a Monday: one week", day(3, 2, 9), 3, 8, 20, false, 1, 5, 8, 20},
        {"3 days from a Saturday: two weeks", day(3, 7, 9), 3, 8, 20, false, 2, 10, 8, 20},
        {"14 days from a Monday: two weeks", day(3, 2, 9), 14, 8, 20, false, 2, 10, 8, 20},
        {"weekends shown", day(3, 2, 9), 7, 8, 20, true, 1, 7, 8, 20},
        {"hours 9 to 17", day(3, 2, 9), 7, 9, 17, false, 1, 5, 9, 17},
        {"a window too late and too short is clamped", day(3, 2, 9), 7, 23, 5, false, 1, 5, 22, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewWorld world(c.now, {.availabilityText = u"Mo 10-12"_s,
                                   .days = c.days,
                                   .startHour = c.startHour,
                                   .endHour = c.endHour,
                                   .showWeekends = c.weekends});
        EXPECT_EQ(world.preview->weeks().size(), c.weeks);
        const QList<DateTime> dates = world.shownDates();
        // Whole weeks are shown even if fewer days are asked for: 5 columns a week, or 7 with
        // weekends. It is an ASSERT because dates.first() needs a non-empty list.
        ASSERT_EQ(dates.size(), c.shownDays);
        EXPECT_EQ(dates.first().dateOnly(), day(3, 2)) << "from this week's Monday";
        EXPECT_EQ(world.preview->startHour(), c.wantStart);
        EXPECT_EQ(world.preview->endHour(), c.wantEnd);
        // Minutes times 0.42 plus 50, rounded up: 8 to 20 gives 302.4 + 50, so 353, and 22 to 24
        // gives 50.4 + 50, so 101.
        EXPECT_EQ(world.preview->height(), int(std::ceil((c.wantEnd - c.wantStart) * 60 * 0.42 + 50)));
    }
}

TEST(WaitlistAvailabilityPreview, PaintsTheTextsWindowsInTheTherapistsColour)
{
    PreviewWorld world(day(3, 2, 9), {.availabilityText = u"Mo und Mi ab 15 Uhr"_s, .days = 7, .color = kRed});
    // Seven days from Monday hold one Monday and one Wednesday.
    EXPECT_EQ(world.preview->store().events().size(), 2);
    EXPECT_TRUE(world.redAt(day(3, 2), 16));
    EXPECT_TRUE(world.redAt(day(3, 4), 19, 30));
    EXPECT_FALSE(world.redAt(day(3, 2), 10)) << "before 15 Uhr";
    EXPECT_FALSE(world.redAt(day(3, 3), 16)) << "a Tuesday";

    // Typing changes what shows; the colour follows the therapist.
    WaitlistAvailabilityPreview::Values values = world.preview->values();
    // Works on a copy of the current values, so days and colour stay as they were and only the
    // text changes.
    values.availabilityText = u"Dienstag 10-12"_s;
    world.preview->setValues(values);
    KitWindow::settle();
    EXPECT_TRUE(world.redAt(day(3, 3), 11));
    // The box of the old text has to be gone, not just joined by the new one.
    EXPECT_FALSE(world.redAt(day(3, 2), 16));
    values.color.reset();
    world.preview->setValues(values);
    KitWindow::settle();
    EXPECT_FALSE(world.redAt(day(3, 3), 11)) << "the theme's colour without a therapist";
    // The event is still there, so the missing red above comes from the colour and not from an
    // empty preview.
    EXPECT_EQ(world.preview->store().events().size(), 1);
}

TEST(WaitlistAvailabilityPreview, AnUnreadableTextShowsEveryDayAvailable)
{
    PreviewWorld world(day(3, 2, 9), {.availabilityText = u"wann immer"_s, .days = 3, .startHour = 9, .endHour = 17,
                                      .color = kRed});
    ASSERT_EQ(world.preview->store().events().size(), 3);
    for (int d = 2; d <= 4; ++d) {
        SCOPED_TRACE(d);
        // Just inside both ends of the 9 to 17 window, so the box has to fill nearly the whole
        // column.
        EXPECT_TRUE(world.redAt(day(3, d), 9, 5));
        EXPECT_TRUE(world.redAt(day(3, d), 16, 50));
    }
    // Thursday has a column because the whole week is shown, but it lies outside the 3 days from
    // Monday.
    EXPECT_FALSE(world.redAt(day(3, 5), 12)) << "after the third day";
}
