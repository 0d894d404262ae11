/*
 * Drives the drop-down fields from the outside: a field is placed in a window, its list is opened
 * by click, focus or auto-open, and a row is tapped. The open list is a PopupLayer found through
 * the window rather than inside the field, so the tests look for it there and also check that it
 * is gone afterwards. Results come back through the callbacks, which the tests record.
 * Time-dependent behaviour runs on a FakeClock, so the 400 ms pause is stepped through without
 * waiting.
 */
#include <optional>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_select_dropdown.h"
#include "app/ui/shared/views/fields/field_therapist.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

Therapist therapist(qint64 id, const QString& first, const QString& last)
{
    Therapist t;
    t.id = id;
    t.firstName = first;
    t.lastName = last;
    t.color = id;
    return t;
}

QList<PopupLayer*> popups(KitWindow& window)
{
    return PopupLayer::openLayers(&window.window);
}

// Has to return void, because ASSERT_LT leaves the function with a plain return. A failed
// assertion therefore ends this helper but not the calling test, which goes on to its own checks.
// The row is tapped directly, without a mouse event, and settling lets the list close before the
// caller looks.
void choose(PopupLayer* layer, int index)
{
    const QList<PopupRow*> rows = layer->findChildren<PopupRow*>();
    ASSERT_LT(index, rows.size());
    rows[index]->tap();
    KitWindow::settle();
}

} // namespace

TEST(KitFieldDropDown, ReadFaceShowsADashForNoValueOrAnEmptyLabel)
{
    struct Case {
        const char* name;
        std::optional<int> value;
        QString shown;
    };
    // The value 0 is a real item whose label is empty. It must show the same dash as no value at
    // all, so the dash depends on the resulting text and not just on whether a value is set.
    const auto label = [](const int& n) { return n == 0 ? QString() : u"Stufe %1"_s.arg(n); };
    for (const Case& c : {Case{"value", 2, u"Stufe 2"_s}, Case{"empty label", 0, u"-"_s}, Case{"none", std::nullopt, u"-"_s}}) {
        SCOPED_TRACE(c.name);
        FieldDropDown<int> field({.label = u"Pflegegrad"_s, .items = {0, 1, 2}, .value = c.value, .itemLabel = label,
                                  .readOnly = true});
        EXPECT_EQ(field.readText(), c.shown);
        ASSERT_NE(field.findChild<QLabel*>(), nullptr);
        EXPECT_EQ(field.findChild<QLabel*>()->text(), c.shown);
    }
}

TEST(KitFieldDropDown, ChoosingAnItemReportsIt)
{
    KitWindow window(600, 500);
    std::vector<QString> chosen;
    auto* field = window.add(new FieldDropDown<QString>({.label = u"Versicherung"_s,
                                                         .items = {u"gesetzlich"_s, u"privat"_s},
                                                         .itemLabel = [](const QString& s) { return s; },
                                                         .onChanged = [&chosen](const QString& s) { chosen.push_back(s); },
                                                         .highlightWhenEmpty = true}),
                             Qt::AlignTop);
    window.show();
    // No value was passed, and with highlightWhenEmpty the field marks itself until one is there.
    EXPECT_TRUE(field->isHighlighted());
    lumrik::test::clickAt(field);
    ASSERT_EQ(popups(window).size(), 1);
    choose(popups(window).first(), 1);
    EXPECT_EQ(chosen, std::vector<QString>{u"privat"_s});
    EXPECT_TRUE(popups(window).isEmpty());
}

TEST(KitFieldDropDown, AFieldThatGoesTakesItsOpenListWithIt)
{
    KitWindow window(600, 500);
    int chosen = 0;
    auto* field = window.add(new FieldDropDown<QString>({.label = u"Versicherung"_s,
                                                         .items = {u"gesetzlich"_s, u"privat"_s},
                                                         .itemLabel = [](const QString& s) { return s; },
                                                         .onChanged = [&chosen](const QString&) { ++chosen; }}),
                             Qt::AlignTop);
    window.show();
    field->openList();
    // A QPointer turns null when the list is destroyed, so it can be tested after the field is
    // gone; a raw pointer would dangle.
    const QPointer<PopupLayer> list = field->list();
    ASSERT_TRUE(list);
    delete field;
    // The list may be deleted later than the field itself, so the checks wait for pending work.
    KitWindow::settle();
    EXPECT_FALSE(list);
    EXPECT_TRUE(popups(window).isEmpty());
    EXPECT_EQ(chosen, 0);
}

TEST(KitFieldSelectDropdown, ChoosingKeepsTheReturningFocusFromReopeningFor400ms)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    KitWindow window(600, 500);
    // A second place for the focus. The field gets a focus event only if the focus was somewhere
    // else before.
    auto* before = window.add(new QLineEdit);
    std::vector<QString> chosen;
    auto* field = window.add(new FieldSelectDropdown({.label = u"Schmerzstärke"_s,
                                                      .options = {u"leicht"_s, u"mittel"_s, u"stark"_s},
                                                      .onSelected = [&chosen](const QString& s) { chosen.push_back(s); }},
                                                     {.scheduler = &scheduler, .clock = &clock}),
                             Qt::AlignTop);
    window.show();
    // Qt gives the keyboard focus to a widget only in the active window, so without this the focus
    // steps below would have no effect.
    QApplication::setActiveWindow(&window.window);
    before->setFocus();
    KitWindow::settle();
    EXPECT_EQ(field->shownText(), u"Bitte auswählen"_s);

    // Tabbing in opens the menu.
    field->setFocus(Qt::TabFocusReason);
    KitWindow::settle();
    ASSERT_TRUE(field->isMenuOpen());
    choose(field->menu(), 1);
    EXPECT_EQ(chosen, std::vector<QString>{u"mittel"_s});
    EXPECT_FALSE(field->isMenuOpen());
    EXPECT_TRUE(field->hasFocus()) << "the keyboard came back to the field";

    before->setFocus();
    // Choosing hands the focus back to the field, and without a pause that return would open the
    // menu again at once. The clock stands still unless moved, so exactly 399 ms have passed since
    // the choice and the menu must stay shut.
    clock.advanceMicros(399'000);
    field->setFocus(Qt::TabFocusReason);
    KitWindow::settle();
    EXPECT_FALSE(field->isMenuOpen());

    before->setFocus();
    // 399,000 + 1,000 microseconds make 400 ms, the first moment at which focus opens the menu
    // again. The attempt refused at 399 ms must not have restarted the pause, or this one would be
    // refused too.
    clock.advanceMicros(1'000);
    field->setFocus(Qt::TabFocusReason);
    KitWindow::settle();
    EXPECT_TRUE(field->isMenuOpen());

    // A click while it is open closes it.
    lumrik::test::clickAt(field);
    EXPECT_FALSE(field->isMenuOpen());
}

TEST(KitFieldTherapist, AutoOpenOpensOnceAndNeverInTheReadFace)
{
    const QList<Therapist> therapists{therapist(1, u"Anna"_s, u"Berg"_s), therapist(2, u"Ben"_s, u"Kurz"_s)};
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read only" : "editable");
        KitWindow window(600, 500);
        int acknowledged = 0;
        std::vector<qint64> chosen;
        // Both passes ask for auto-open and differ in readOnly alone. The callback dereferences
        // the id, which is fine here because both therapists are given one.
        auto* field = window.add(new FieldTherapist({.therapist = therapists[0],
                                                     .therapists = therapists,
                                                     .onSelected = [&chosen](const Therapist& t) { chosen.push_back(*t.id); },
                                                     .readOnly = readOnly,
                                                     .autoOpen = true,
                                                     .onAutoOpened = [&acknowledged] { ++acknowledged; }}),
                                 Qt::AlignTop);
        window.show();
        if (readOnly) {
            EXPECT_EQ(acknowledged, 0);
            EXPECT_TRUE(popups(window).isEmpty());
            EXPECT_EQ(field->shownText(), u"Anna Berg"_s);
            continue;
        }
        // The acknowledgement tells the owner that the request to open has been used up; it has to
        // come once, together with the one open list.
        EXPECT_EQ(acknowledged, 1);
        ASSERT_EQ(popups(window).size(), 1);
        PopupLayer* picker = popups(window).first();
        EXPECT_EQ(picker->findChildren<TherapistView*>().size(), 2);
        // The card must hang 4 pixels below the field, with the same left edge and width. Its
        // geometry is relative to its parent while the field is mapped to the window, so the
        // comparison holds only as long as that parent starts at the window's top left corner.
        const QRect card = picker->card()->geometry();
        EXPECT_EQ(card.left(), field->mapTo(&window.window, QPoint(0, 0)).x());
        EXPECT_EQ(card.top(), field->mapTo(&window.window, QPoint(0, 0)).y() + field->height() + 4);
        EXPECT_EQ(card.width(), field->width());
        // Index 1 is Ben Kurz, so the reported id is 2, although Anna Berg was the one selected.
        choose(picker, 1);
        EXPECT_EQ(chosen, std::vector<qint64>{2});
    }
}
