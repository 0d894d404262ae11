/*
 * Checks the widgets that frame the pages: overflow tooltips, the sync and logout overlays, the
 * therapist pill, the profile blocks and the logo. The overlay tests put a button or text fields
 * beneath and count what gets through, since blocking input is the overlay's job. The sync overlay
 * is driven only through its SyncProgressService, whose start(), step() and finish() must show up
 * in the widget at once. Hover and clicks are simulated, and the tooltip test runs on fake time.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/brand.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/ui/shared/views/chrome/tooltip_if_overflowing.h"
#include "app/ui/shared/views/help/help_chat_dialog.h"
#include "app/ui/shared/views/help/open_help_chat.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// Sends the enter event directly, so the real mouse pointer plays no part. Qt wants the same point
// three times: relative to the widget, to its window and to the screen.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(2, 2), widget->mapTo(widget->window(), QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// Takes a point in the window instead of a widget, so whatever lies on top at that point decides
// who gets the click. The overlay tests depend on this.
void clickWindowAt(QWidget& window, QPoint point)
{
    lumrik::test::clickAt(&window, point);
}

} // namespace

TEST(KitChrome, OverflowTooltipOpensOnlyWhileTheTextDoesNotFit)
{
    const QString text = u"Physiotherapie Krankengymnastik"_s;
    const QFont font = ThemeHelpers::bodyMedium().font;
    // A width that is unbounded, not a number or zero says nothing about fitting, so none of them
    // counts as overflow, and neither does an empty text. Only the real, too narrow width of 40
    // does.
    EXPECT_FALSE(TooltipIfOverflowing::textOverflows(text, font, std::numeric_limits<qreal>::infinity()));
    EXPECT_FALSE(TooltipIfOverflowing::textOverflows(text, font, std::nan("")));
    EXPECT_FALSE(TooltipIfOverflowing::textOverflows(text, font, 0));
    EXPECT_FALSE(TooltipIfOverflowing::textOverflows(QString(), font, 10));
    EXPECT_TRUE(TooltipIfOverflowing::textOverflows(text, font, 40));

    FakeClock clock;
    FakeScheduler scheduler(clock);
    // The same text is shown once with ample room and once in 60 pixels, where a single line can't
    // hold it.
    for (const int width : {600, 60}) {
        SCOPED_TRACE(width);
        KitWindow window(width, 200);
        auto* tooltip = window.add(new TooltipIfOverflowing(text, new TextBodyMedium(text, {.maxLines = 1}), scheduler));
        tooltip->setFont(font);
        window.show();
        const bool overflowing = width == 60;
        EXPECT_EQ(tooltip->overflows(), overflowing);
        hover(tooltip);
        // Moves the scheduler on by a second, so a delayed opening would have happened by now. In
        // the wide window this is what makes the missing tooltip meaningful.
        scheduler.advance(1s);
        EXPECT_EQ(tooltip->isTooltipShown(), overflowing);
        if (overflowing) {
            EXPECT_EQ(tooltip->message(), text);
        }
    }
}

TEST(KitChrome, SyncOverlayRunsWithoutAValueUntilTheTotalIsKnownAndKeepsClicksFromThePage)
{
    auto progress = std::make_shared<SyncProgressService>();
    KitWindow window(800, 600);
    int clicks = 0;
    auto* page = new QPushButton(u"Seite"_s);
    QObject::connect(page, &QPushButton::clicked, [&clicks] { ++clicks; });
    auto* overlay = window.add(new SyncOverlay(page, progress));
    window.show();
    // A point on the page far from the middle, so the later clicks test the bare layer as well as
    // its centre.
    const QPoint corner(10, 10);
    EXPECT_FALSE(overlay->layer()->isVisible());
    clickWindowAt(window.window, corner);
    EXPECT_EQ(clicks, 1);

    // A total of 0 means the amount is not known yet, so the bar must run without a value.
    progress->start(u"Patienten werden geladen"_s, 0);
    EXPECT_TRUE(overlay->layer()->isVisible());
    EXPECT_TRUE(overlay->progressBar()->isIndeterminate());
    EXPECT_EQ(overlay->shownMessage(), u"Patienten werden geladen"_s);
    clickWindowAt(window.window, corner);
    clickWindowAt(window.window, overlay->rect().center());
    EXPECT_EQ(clicks, 1) << "the layer takes every click";

    // A second start() without a finish() in between replaces the message and the total. One step
    // of 4 then gives 1 / 4 = 0.25, which a floating-point number holds exactly.
    progress->start(u"Lade Termine"_s, 4);
    progress->step();
    EXPECT_EQ(overlay->progressBar()->value(), 0.25);
    EXPECT_EQ(overlay->shownCounter(), u"1 / 4"_s);

    progress->finish();
    EXPECT_FALSE(overlay->layer()->isVisible());
    // The same click as before gets through again, taking the count from 1 to 2.
    clickWindowAt(window.window, corner);
    EXPECT_EQ(clicks, 2);

    // Without a progress service the layer never shows.
    SyncOverlay lonely(new QWidget, nullptr);
    EXPECT_FALSE(lonely.isActive());
}

// Covering the page stops the mouse but not the keyboard, so the focus has to leave the page while
// a sync runs and return to the same field afterwards.
TEST(KitChrome, SyncOverlayKeepsKeysAndShortcutsFromThePageAndGivesTheFocusBack)
{
    auto progress = std::make_shared<SyncProgressService>();
    KitWindow window(800, 600);
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    auto* other = new QLineEdit(page);
    other->move(0, 40);
    int shortcuts = 0;
    // A shortcut reacts anywhere in its window by default, so moving the focus away is not enough
    // to silence it.
    auto* save = new QShortcut(QKeySequence(u"Ctrl+S"_s), page);
    QObject::connect(save, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
    window.add(new SyncOverlay(page, progress));
    window.show();
    // The focus must be in the field before the sync starts, since this is the widget it should
    // return to.
    field->setFocus();
    QApplication::processEvents();

    progress->start(u"Lade Termine"_s, 2);
    // Keys go to whatever holds the focus now, as real typing would. Had it stayed on the page,
    // "abc" would land in the first field and Ctrl+S would be counted.
    QTest::keyClicks(QApplication::focusWidget(), u"abc"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(other->text(), QString());
    EXPECT_EQ(shortcuts, 0);

    progress->finish();
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, u"ok"_s);
    EXPECT_EQ(field->text(), u"ok"_s);
}

TEST(KitChrome, LogoutOverlayTakesEveryClick)
{
    KitWindow window(400, 300);
    int clicks = 0;
    auto* page = new QPushButton(u"Seite"_s, &window.window);
    page->setGeometry(0, 0, 400, 300);
    QObject::connect(page, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Page and overlay are siblings with the same geometry, so the stacking order alone decides
    // which one is clicked; raise() below puts the overlay on top.
    auto* overlay = new LogoutOverlayView(Scheduler::system(), &window.window);
    overlay->setGeometry(0, 0, 400, 300);
    window.show();
    overlay->raise();
    clickWindowAt(window.window, QPoint(200, 150));
    EXPECT_EQ(clicks, 0);
}

// Without a therapist the view shrinks to 0 x 0, so a layout can keep it in place without leaving
// a gap.
TEST(KitChrome, TherapistViewIsAPaletteColouredPillOrTakesNoSpace)
{
    KitWindow window(400, 200);
    auto* none = window.add(new TherapistView(std::nullopt), Qt::AlignLeft);
    Therapist therapist;
    therapist.firstName = u"Anna"_s;
    therapist.lastName = u"Berg"_s;
    // The stored colour is a number; getColor() turns it into the colour the pill must show.
    therapist.color = 3;
    auto* some = window.add(new TherapistView(therapist), Qt::AlignLeft);
    window.show();
    EXPECT_EQ(none->size(), QSize(0, 0));
    ASSERT_NE(some->pill(), nullptr);
    EXPECT_EQ(some->pill()->label(), u"Anna Berg"_s);
    EXPECT_EQ(some->pill()->color(), therapist.getColor());
    EXPECT_GT(some->height(), 0);
}

TEST(KitChrome, ProfileBlocksShowTheVersionAndOpenTheFeedbackChat)
{
    EXPECT_EQ(Version(u"2.4.1"_s).shownText(), u"Version: 2.4.1"_s);
    EXPECT_EQ(Version(QString()).shownText(), QString()) << "nothing before the version is known";

    DevLogCapture log;
    KitWindow window(500, 400);
    auto* feedback = window.add(new AppFeedback);
    window.show();
    EXPECT_EQ(feedback->titleLabel()->text(), u"App-Feedback"_s);
    auto* button = feedback->findChild<KitButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Feedback geben"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    // The chat need not be open when the click returns, so up to 20 rounds of events are processed
    // until it appears. If it never does, the assertion below ends the test.
    for (int i = 0; i < 20 && !openHelpChatDialog(); ++i)
        KitWindow::settle();
    HelpChatDialog* chat = openHelpChatDialog();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isFeedbackMode());
    EXPECT_FALSE(chat->backButton()->isVisible()) << "opened for feedback: no way back to the chat";
    // openHelpChatDialog() is asked without naming a window, so a dialog left open here could be
    // found by a later test.
    chat->close();
    KitWindow::settle();
}

TEST(KitChrome, TitleLogoDrawsTheBundledLogoInItsColour)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        KitWindow window(400, 120);
        auto* logo = window.add(new TitleLogo(dark));
        window.show();
        EXPECT_EQ(logo->logoColor(), dark ? ThemeHelpers::primaryColor() : ThemeHelpers::onPrimary());
        ASSERT_NE(logo->logo(), nullptr);
        const QImage image = logo->logo()->grab().toImage();
        // Counts the pixels in the logo's colour in the painted image; a logo that failed to load
        // or was drawn in the other colour leaves too few.
        EXPECT_GT(lumrik::test::countPixels(image, logo->logoColor(), 4), 300) << "the leaf";
    }
}
