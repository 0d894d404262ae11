/*
 * Checks the buttons, status pills, dot badges and faded dividers of the shared kit by building
 * them directly and reading back colours, sizes, texts and pixels. Widgets that need real clicks
 * or painting are put in a KitWindow and shown first, while the pills and badges are examined
 * without a window. Where time matters, a FakeClock supplies the present moment and a
 * FakeScheduler built on it runs the timers, so a test moves time itself and waits for nothing.
 * The two helpers at the top compare colours with a tolerance and build appointments relative to
 * that clock.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/button_disabled_hint.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// Allows each channel to be off by 1, because a mixed colour is rounded to whole channel values.
// Alpha is not compared, so a caller that cares about transparency must check it separately.
void expectColorNear(const QColor& actual, int red, int green, int blue)
{
    EXPECT_NEAR(actual.red(), red, 1);
    EXPECT_NEAR(actual.green(), green, 1);
    EXPECT_NEAR(actual.blue(), blue, 1);
}

// Builds a 45-minute appointment around the clock's present moment. The clock counts microseconds,
// so minutes are multiplied by 60'000'000. An offset of -105 ends at -105 + 45 = -60, an hour ago;
// -10 ends at +35 and is still running; 60 has yet to start.
Appointment appointmentAt(const FakeClock& clock, qint64 startOffsetMinutes, const QString& status)
{
    Appointment appointment;
    const qint64 now = clock.nowMicros();
    appointment.start = DateTime::fromMicrosecondsSinceEpoch(now + startOffsetMinutes * 60'000'000);
    appointment.end = DateTime::fromMicrosecondsSinceEpoch(now + (startOffsetMinutes + 45) * 60'000'000);
    appointment.status = status;
    return appointment;
}

} // namespace

// The button gets a callback and a hint together, and the hint wins: the inner button is disabled
// and the callback stays silent.
TEST(KitButtons, ADisabledHintBlocksTheCallbackAndAClickShowsTheHint)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    int pressed = 0;
    KitWindow window(500, 300);
    auto* button = window.add(new ButtonPrimary(u"Speichern"_s,
                                                {.onPressed = [&pressed] { ++pressed; },
                                                 .disabledHint = u"Dir fehlt das Recht dazu."_s},
                                                scheduler),
                              Qt::AlignCenter);
    window.show();
    EXPECT_FALSE(button->button()->isEnabled());
    // The tolerance covers an alpha kept in 8 bits, where one step is about 0.004.
    EXPECT_NEAR(button->button()->shownBackground().alphaF(), 0.72, 0.005);

    auto* hint = button->findChild<ButtonDisabledHint*>();
    ASSERT_NE(hint, nullptr);
    // The click is aimed at the outer widget, not at the disabled inner button(), and the hint
    // found among its children answers it.
    lumrik::test::clickAt(button);
    EXPECT_EQ(pressed, 0);
    ASSERT_TRUE(hint->tooltip()->isTooltipShown());
    EXPECT_EQ(hint->tooltip()->message(), u"Dir fehlt das Recht dazu."_s);
    EXPECT_EQ(hint->tooltip()->backgroundColor(), ThemeHelpers::secondaryColor());

    // Moves the fake time on by exactly the tap duration, which must be enough to close the
    // tooltip.
    scheduler.advance(TooltipDefault::kTapShowDuration);
    EXPECT_FALSE(hint->tooltip()->isTooltipShown());
}

// Both buttons carry the same label and differ only in the callback, so the difference in cursor
// shape comes from the callback alone.
TEST(KitButtons, AButtonIsEnabledExactlyWhenItHasACallback)
{
    int pressed = 0;
    KitWindow window(500, 300);
    auto* enabled = window.add(new ButtonOutlined(u"Weiter"_s, {.onPressed = [&pressed] { ++pressed; }}));
    auto* disabled = window.add(new ButtonOutlined(u"Weiter"_s));
    window.show();
    QTest::mouseClick(enabled->button(), Qt::LeftButton);
    QTest::mouseClick(disabled->button(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(disabled->button()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(enabled->button()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(enabled->button()->buttonStyle().border, ThemeHelpers::white(0.25));
}

TEST(KitButtons, OutlinedPillBordersMixTowardsWhiteOnDarkGroundsTheRedMost)
{
    struct Case {
        const char* name;
        QColor color;
        bool onLight;
        int red, green, blue;
    };
    // Each channel moves towards 255 by the share in the row's name. Status red is 195, 74, 54,
    // and 65 % gives 195 + 60 * 0.65 = 234, 74 + 181 * 0.65 = 192 and 54 + 201 * 0.65 = 185,
    // rounded. On a light ground the colour comes back as it went in.
    const Case cases[] = {
        {"status red on dark, 65 %", ThemeHelpers::statusRed(), false, 234, 192, 185},
        {"status teal on dark, 30 %", ThemeHelpers::statusTeal(), false, 77, 165, 182},
        {"status green on dark, 30 %", ThemeHelpers::statusGreen(), false, 110, 169, 122},
        {"status red on light, unchanged", ThemeHelpers::statusRed(), true, 0xC3, 0x4A, 0x36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectColorNear(statusBorderColor(c.color, c.onLight), c.red, c.green, c.blue);
    }

    const StatusPill outlined(u"Offen"_s, ThemeHelpers::statusTeal(), {.outlined = true});
    EXPECT_EQ(outlined.foreground(), ThemeHelpers::statusTeal());
    EXPECT_EQ(outlined.background().alpha(), 0);
    // The pill was given no ground, so its border must equal what statusBorderColor() returns with
    // its own default, the dark-ground mix.
    EXPECT_EQ(outlined.border(), statusBorderColor(ThemeHelpers::statusTeal()));
    // Without options a pill is filled: the status colour moves to the background, the text turns
    // white, and with no tooltip text there is no tooltip object.
    const StatusPill filled(u"Offen"_s, ThemeHelpers::statusTeal());
    EXPECT_EQ(filled.foreground(), ThemeHelpers::white());
    EXPECT_EQ(filled.tooltip(), nullptr);
}

// For a planned appointment the clock decides between missing, running and planned. The late
// cancellation has the same past times as the first row and still shows its stored status, so time
// overrides only the planned state here.
TEST(KitButtons, AppointmentPillsShowMissingAndRunningStatesBeforeTheStoredOne)
{
    FakeClock clock;
    struct Case {
        const char* name;
        qint64 startOffsetMinutes;
        QString status;
        QString label;
        QColor color;
        QString tooltip;
    };
    const Case cases[] = {
        {"planned, ended an hour ago", -105, u"planned"_s, u"Status fehlt"_s, ThemeHelpers::statusRed(),
         u"Der Termin liegt in der Vergangenheit, hat aber noch keinen Status — bitte als „Stattgefunden“ oder „Abgesagt“ markieren."_s},
        {"planned, running", -10, u"planned"_s, u"Findet gerade statt"_s, ThemeHelpers::statusRed(),
         u"Der Termin läuft gerade."_s},
        {"planned, later", 60, u"planned"_s, u"Geplant"_s, ThemeHelpers::statusGreen(), u"Der Termin ist geplant."_s},
        {"cancelled late, past", -105, u"canceledLate"_s, u"Zu spät abgesagt"_s, ThemeHelpers::statusTeal(),
         u"Der Termin wurde zu spät abgesagt."_s},
        {"requested", 60, u"requested"_s, u"Anfrage"_s, ThemeHelpers::statusRed(),
         u"Online-Terminanfrage – bitte bestätigen oder ablehnen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pill reads the same clock the appointment was built from. With a different one the
        // offsets in the table would mean nothing.
        const AppointmentStatusPill pill(appointmentAt(clock, c.startOffsetMinutes, c.status), false, clock);
        EXPECT_EQ(pill.pill()->label(), c.label);
        EXPECT_EQ(pill.pill()->color(), c.color);
        // Stops the test before the next lines would dereference a null tooltip.
        ASSERT_NE(pill.pill()->tooltip(), nullptr);
        EXPECT_EQ(pill.pill()->tooltip()->message(), c.tooltip);
        EXPECT_EQ(pill.pill()->tooltip()->backgroundColor(), c.color) << "a filled pill's tooltip takes its colour";
    }
}

TEST(KitButtons, BadgeTonesAndFadedDividers)
{
    EXPECT_EQ(DotBadge::colorForTone(MainNavBadgeTone::warning), ThemeHelpers::error());
    EXPECT_EQ(DotBadge::colorForTone(MainNavBadgeTone::error), ThemeHelpers::error());
    EXPECT_EQ(DotBadge::colorForTone(MainNavBadgeTone::success), ThemeHelpers::statusGreen());
    // fromTone() returns a raw pointer without a parent, so the unique_ptr takes over deleting it.
    std::unique_ptr<DotBadge> warning(DotBadge::fromTone(MainNavBadgeTone::warning));
    EXPECT_EQ(warning->color(), ThemeHelpers::error());
    EXPECT_EQ(warning->size(), QSize(8, 8));
    // The second colour adds 4 pixels to the width and the height: 8 becomes 12.
    EXPECT_EQ(DotBadge(ThemeHelpers::error(), ThemeHelpers::white()).size(), QSize(12, 12));

    using Stops = std::array<qreal, 4>;
    // The fade takes 16 pixels at each end, as a share of the width and at most half of it. For
    // 100 that is 16 / 100 = 0.16 and 1 - 0.16 = 0.84; for 20 the share 0.8 is cut to 0.5, so both
    // inner stops meet in the middle. Width 0 has to give plain stops instead of a division by
    // zero.
    EXPECT_EQ(DividerColored::fadeStops(20), (Stops{0, 0.5, 0.5, 1})) << "narrower than 32: the whole width";
    EXPECT_EQ(DividerColored::fadeStops(100), (Stops{0, 0.16, 0.84, 1}));
    EXPECT_EQ(DividerColored::fadeStops(0), (Stops{0, 0, 1, 1}));

    // A 20-pixel line is opaque only in its middle and fades towards both ends.
    KitWindow window(20, 10);
    auto* line = window.add(new DividerColored(ThemeHelpers::statusRed(), true, 0), Qt::AlignTop);
    window.show();
    // The pixel positions below are only meaningful at this exact width, so any other width ends
    // the test.
    ASSERT_EQ(line->width(), 20);
    const QImage image = line->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixels are sampled at their centres, so the limits leave room. With a linear fade over 10
    // pixels, pixel 0 sits at 0.5 / 10, an alpha of about 13, and pixel 10 lies half a pixel past
    // the peak, at about 242.
    EXPECT_GT(qAlpha(image.pixel(10, 0)), 230);
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 30);
    EXPECT_LT(qAlpha(image.pixel(19, 0)), 30);
    EXPECT_GT(qAlpha(image.pixel(5, 0)), qAlpha(image.pixel(1, 0)));
}
