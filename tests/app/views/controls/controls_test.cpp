/*
 * Checks the small input controls: yes/no segments, checkbox, switch, chips, filter bar, choice
 * tile and the wrapping layout. The common rule is that a control reports what the user asked for
 * through its callback and goes on showing the value its owner gave it. Most tests click and then
 * look at both the report and the unchanged display. The filter bar and the choice tile animate,
 * so those tests move a FakeScheduler on and look at the start, the middle and the end.
 */
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/controls/yes_no_segmented.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

// An absent value is a third state beside yes and no, in which neither segment is checked.
TEST(KitControls, YesNoWithoutValueShowsNeitherAndReportsTheTappedSide)
{
    std::vector<bool> reported;
    YesNoSegmented none(std::nullopt, [&reported](bool value) { reported.push_back(value); });
    EXPECT_FALSE(none.yesSegment()->isChecked());
    EXPECT_FALSE(none.noSegment()->isChecked());
    // No is clicked first, so the reports must read false, then true, which also proves that each
    // side sends its own value.
    none.noSegment()->click();
    none.yesSegment()->click();
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
    // The owner passes the value back; the control keeps none of its own.
    EXPECT_FALSE(none.noSegment()->isChecked());

    YesNoSegmented no(false, {});
    EXPECT_FALSE(no.yesSegment()->isChecked());
    EXPECT_TRUE(no.noSegment()->isChecked());
}

TEST(KitControls, CheckboxAndSwitchReportTheOtherValueAndShowOnlyWhatTheyAreGiven)
{
    std::vector<bool> reported;
    CheckboxDefault box(false, [&reported](bool value) { reported.push_back(value); });
    // The report is the opposite of the value held. The box holds false and reports true, yet
    // stays false; after setValue(true) the next click reports false.
    box.click();
    EXPECT_EQ(reported, std::vector<bool>{true});
    EXPECT_FALSE(box.value());
    box.setValue(true);
    box.click();
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    SwitchDefault plain(true, [&reported](bool value) { reported.push_back(value); });
    plain.click();
    EXPECT_EQ(reported.back(), false);
    EXPECT_EQ(plain.thumbColor(), ThemeHelpers::primaryColor());
    EXPECT_EQ(plain.trackColor(), ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 100));
    EXPECT_EQ(SwitchDefault(false, {}, true).thumbColor(), ThemeHelpers::onPrimary());
}

TEST(KitControls, ChipsKeepTheOrderOfTheOptions)
{
    std::vector<QString> toggled;
    // The selection is listed in a different order from the options on purpose: the chips must
    // follow the options, and the selection only decides which are checked.
    ChipsRow row(u"Beschwerden"_s, {u"Rücken"_s, u"Knie"_s, u"Schulter"_s}, {u"Schulter"_s, u"Rücken"_s},
                 [&toggled](const QString& option) { toggled.push_back(option); });
    QStringList texts;
    QList<bool> selected;
    for (QAbstractButton* chip : row.chips()) {
        texts << chip->text();
        selected << chip->isChecked();
    }
    EXPECT_EQ(texts, (QStringList{u"Rücken"_s, u"Knie"_s, u"Schulter"_s}));
    EXPECT_EQ(selected, (QList<bool>{true, false, true}));
    // Clicks the one chip that is not selected and expects its text in the report.
    row.chips()[1]->click();
    EXPECT_EQ(toggled, std::vector<QString>{u"Knie"_s});
}

// The bar closes by lowering its maximum height step by step, so the widgets around it move along
// with it.
TEST(KitControls, FilterBarCollapsesToNothingOverItsTransition)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    KitWindow window(700, 300);
    std::vector<bool> selections;
    int closed = 0;
    auto* bar = window.add(new FilterChipsBar(true,
                                              {{.label = u"Erstgespräch"_s,
                                                .onSelected = [&selections](bool on) { selections.push_back(on); }}},
                                              [&closed] { ++closed; }, scheduler),
                           Qt::AlignTop);
    window.show();
    // The open height is measured before closing, as the upper limit for the half-closed state.
    const int open = bar->height();
    EXPECT_GT(open, 0);
    bar->chips()[0]->click();
    EXPECT_EQ(selections, std::vector<bool>{true});
    bar->setShown(false);
    // After 120 ms the bar must be somewhere in between, and after 120 + 200 = 320 ms fully
    // closed. The event loop runs after each step so that the layout can take up the new maximum
    // height.
    scheduler.advance(std::chrono::milliseconds(120));
    KitWindow::settle();
    EXPECT_GT(bar->maximumHeight(), 0);
    EXPECT_LT(bar->maximumHeight(), open);
    scheduler.advance(std::chrono::milliseconds(200));
    KitWindow::settle();
    EXPECT_EQ(bar->maximumHeight(), 0);
    EXPECT_EQ(bar->height(), 0);
}

TEST(KitControls, ChoiceTileFollowsItsSelection)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    int taps = 0;
    KitWindow window(400, 200);
    auto* selected = window.add(new ChoiceCheckTile(u"Ja, gerne"_s, true, [&taps] { ++taps; }, scheduler));
    auto* other = window.add(new ChoiceCheckTile(u"Nein"_s, false, {}, scheduler));
    window.show();
    // Chosen: a tenth of the primary colour over a light fill, opaque, so its dark text reads on any surface.
    const QColor light = ThemeHelpers::onPrimary();
    const QColor primary = ThemeHelpers::primaryColor();
    // Repeats the mix channel by channel: light + (primary - light) * 0.1. A light channel of 1.0
    // and a primary one of 0.5 would give 0.95. Alpha is mixed in the same way and stays at 255
    // because both colours are opaque.
    const QColor on = QColor::fromRgbF(float(light.redF() + (primary.redF() - light.redF()) * 0.1),
                                       float(light.greenF() + (primary.greenF() - light.greenF()) * 0.1),
                                       float(light.blueF() + (primary.blueF() - light.blueF()) * 0.1),
                                       float(light.alphaF() + (primary.alphaF() - light.alphaF()) * 0.1));
    EXPECT_EQ(on.alpha(), 255);
    // The unselected tile is see-through, so the transition changes the alpha as well as the
    // colour.
    const QColor off = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 140);
    EXPECT_EQ(selected->backgroundColor(), on);
    EXPECT_EQ(other->backgroundColor(), off);
    lumrik::test::clickAt(selected);
    EXPECT_EQ(taps, 1);

    // The owner's new choice: the colours move over 140 ms and land exactly.
    other->setSelected(true);
    EXPECT_TRUE(other->isSelected());
    // The selection changes at once, but the colour starts from its old value and moves only when
    // the scheduler does.
    EXPECT_EQ(other->backgroundColor(), off);
    scheduler.advance(std::chrono::milliseconds(64));
    EXPECT_NE(other->backgroundColor(), off);
    EXPECT_NE(other->backgroundColor(), on);
    // 64 + 80 = 144 ms, just past the end of the transition, where the colour must equal the
    // target and not merely come close.
    scheduler.advance(std::chrono::milliseconds(80));
    EXPECT_EQ(other->backgroundColor(), on);
}

TEST(KitControls, WrapBoxPlacesFixedWidthChildrenSideBySideWithoutOverlap)
{
    // A label's size hint is narrower than the fixed width it is given: the next child must start
    // after the fixed width plus the spacing, and a row break must count the fixed width too.
    QList<QWidget*> children;
    for (int i = 0; i < 5; ++i) {
        auto* child = new QLabel(u"Kurz"_s);
        child->setFixedWidth(220);
        children << child;
    }
    WrapBox box(children, 16, 16);
    // Three children and two gaps need 3 * 220 + 2 * 16 = 692 pixels, and 10 are left over. A
    // fourth would need 928, so it has to wrap.
    box.resize(3 * 220 + 2 * 16 + 10, 400);
    // The box is never shown, so the positions are worked out by a direct call instead of waiting
    // for a layout event.
    box.relayout();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(children[i]->width(), 220) << i;
    // Each column starts 220 + 16 = 236 after the one before, so the third is at 472. The fourth
    // child opens a new row at 0 and the fifth follows it at 236.
    EXPECT_EQ(children[1]->x(), 236);
    EXPECT_EQ(children[2]->x(), 472);
    EXPECT_EQ(children[3]->x(), 0);
    EXPECT_GT(children[3]->y(), children[2]->y());
    EXPECT_EQ(children[4]->x(), 236);
    // The box may be narrowed to a single column, but not below the fixed width of one child.
    EXPECT_GE(box.minimumSizeHint().width(), 220);
}
