/*
 * Checks that a ClickableSurface works with mouse and keyboard alike, first on its own and then
 * inside real screen widgets. The first test puts an active and an inert surface into a parent
 * that counts the events reaching it, which shows both what a surface acts on and what it passes
 * up. The second builds each screen widget in a fresh window, walks to it with Tab and presses
 * Space. Both rely on activate(), since keyboard focus needs an active window.
 */
#include <functional>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/audit/audit_service.h"
#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/shared/views/bars/bread_crumb.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Shows the window and makes it the active one. Qt gives a widget the keyboard focus only inside
// the active window, so setFocus() and Tab would have no visible effect without this.
void activate(KitWindow& window)
{
    window.show();
    QApplication::setActiveWindow(&window.window);
    KitWindow::settle();
}

// Tabs through the window until `wanted` holds the focus; null when a round of 60 stops never reach one.
QWidget* tabTo(KitWindow& window, const std::function<bool(QWidget*)>& wanted)
{
    // Tab is pressed before the first check, so a widget that already holds the focus is found
    // only when the round comes back to it. The limit ends the search in a window whose tab order
    // never reaches the target.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // Before anything has the focus the key goes to the window itself, which starts the tab
        // order.
        QTest::keyClick(focused ? focused : &window.window, Qt::Key_Tab);
        KitWindow::settle();
        if (QWidget* now = QApplication::focusWidget(); now && wanted(now))
            return now;
    }
    return nullptr;
}

} // namespace

// One callback makes the whole difference: with it the surface takes focus and acts, without it
// the surface is skipped by Tab and leaves presses to its parent.
TEST(ClickableSurface, ActsOnAClickSpaceEnterAndReturnAndIsInertWithoutACallback)
{
    KitWindow window(300, 200);
    int clicks = 0;
    int parentPresses = 0;
    int parentKeys = 0;
    // The parent counts the presses and keys that reach it: an inert surface lets presses through, and
    // every surface the keys it does not use (arrows move a calendar, not the focus).
    class Counting final : public QWidget {
    public:
        Counting(int& presses, int& keys) : presses_(presses), keys_(keys) {}

    protected:
        // Neither handler calls the base class or ignores the event, so whatever reaches the host
        // is counted once and goes no further up.
        void mousePressEvent(QMouseEvent*) override { ++presses_; }
        void keyPressEvent(QKeyEvent*) override { ++keys_; }

    private:
        int& presses_;
        int& keys_;
    };
    auto* host = window.add(new Counting(parentPresses, parentKeys));
    auto* layout = new QVBoxLayout(host);
    auto* surface = new ClickableSurface([&clicks] { ++clicks; });
    auto* inert = new ClickableSurface;
    // Gives both surfaces a real area, so that the point (5, 5) used below is inside and (-20,
    // -20) is outside.
    surface->setMinimumSize(100, 40);
    inert->setMinimumSize(100, 40);
    layout->addWidget(surface);
    layout->addWidget(inert);
    activate(window);

    EXPECT_EQ(surface->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(inert->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(surface->sizePolicy().verticalPolicy(), QSizePolicy::Preferred)
        << "a widget's size rules, not a button's";
    // The role is what assistive software is told. A plain QWidget would not be announced as a
    // button.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(surface);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);

    struct Case {
        const char* name;
        std::function<void()> act;
        int wantClicks;
    };
    // The rows with 0 mark the limits: another mouse button or a modifier on Return must not
    // trigger the callback. A press that is released outside the surface is cancelled, as with an
    // ordinary button.
    const Case cases[] = {
        {"click", [&] { QTest::mouseClick(surface, Qt::LeftButton); }, 1},
        {"space", [&] { QTest::keyClick(surface, Qt::Key_Space); }, 1},
        {"return", [&] { QTest::keyClick(surface, Qt::Key_Return); }, 1},
        {"keypad enter", [&] { QTest::keyClick(surface, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
        {"right button", [&] { QTest::mouseClick(surface, Qt::RightButton); }, 0},
        {"shift return", [&] { QTest::keyClick(surface, Qt::Key_Return, Qt::ShiftModifier); }, 0},
        {"pressed, released outside",
         [&] {
             QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(5, 5));
             QTest::mouseMove(surface, QPoint(-20, -20));
             QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(-20, -20));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts start afresh and the focus is set again for each row, so one row can't influence
        // the next.
        clicks = 0;
        surface->setFocus(Qt::OtherFocusReason);
        KitWindow::settle();
        c.act();
        EXPECT_EQ(clicks, c.wantClicks);
    }

    surface->setFocus(Qt::OtherFocusReason);
    // Cleared because keys from the rows above, such as Shift+Return, may already have reached the
    // parent. The two arrows must then give exactly 2.
    parentKeys = 0;
    QTest::keyClick(surface, Qt::Key_Left);
    QTest::keyClick(surface, Qt::Key_Down);
    EXPECT_EQ(parentKeys, 2);
    EXPECT_TRUE(surface->hasFocus()) << "an arrow does not move the focus away";

    // A field inside the surface keeps its Return: it passes the key on, and the surface does not act.
    auto* field = new QLineEdit(surface);
    // A child added to a widget that is already visible stays hidden until it is shown, and a
    // hidden field can't take the focus.
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    clicks = 0;
    QTest::keyClick(field, Qt::Key_Return);
    // The field uses Space as text, so this key ends there, while Return is the one the surface
    // has to recognise as not its own.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    // Removes the field, and with it the focus it held, before the focus checks at the end.
    delete field;

    parentPresses = 0;
    QTest::mouseClick(inert, Qt::LeftButton);
    QTest::keyClick(inert, Qt::Key_Space);
    EXPECT_EQ(parentPresses, 1) << "the inert surface's press reaches the parent";

    // Reached with the keyboard it shows it can be clicked; clicked into, it does not.
    surface->clearFocus();
    surface->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(surface->isHighlighted());
    // The focus has to be dropped first. Setting it on a widget that already has it sends no new
    // focus event, and the mouse reason would never arrive.
    surface->clearFocus();
    surface->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(surface->isHighlighted());
}

// Former click-only widgets of the screens, reached with Tab and worked with Space.
TEST(ClickableSurface, FormerClickOnlyWidgetsActOnSpaceWhenTabbedTo)
{
    struct Case {
        const char* name;
        // Builds the widget into the window; what it did shows in `acted` (or in the window).
        std::function<void(KitWindow&, int& acted)> build;
        std::function<bool(QWidget*)> target;
        // How the test sees the widget acted, when not by `acted`.
        std::function<bool(KitWindow&)> actedInWindow;
    };
    // Makes a predicate that matches by object name. It keeps only the pointer, so it must be
    // given a string literal or something that lives as long.
    const auto inside = [](const char* objectName) {
        return [objectName](QWidget* w) { return w->objectName() == QLatin1String(objectName); };
    };
    const Case cases[] = {
        {"history tile",
         [](KitWindow& window, int& acted) {
             // One entry is enough for one tile. The fetch callback holds its own copy and returns
             // it for whichever page or filter is asked for.
             AuditEntry entry;
             entry.tableName = u"therapist"_s;
             entry.operation = u"update"_s;
             entry.recordId = 12;
             entry.subjectLabel = u"Mia Muster"_s;
             entry.actorName = u"Anna Berg"_s;
             entry.createdAt = DateTime::local(2025, 5, 15, 10, 30);
             window.add(new HistorySection(
                 {.fetchPage = [entry](int, AuditService::Filter) -> QCoro::Task<std::vector<AuditEntry>> {
                      co_return std::vector<AuditEntry>{entry};
                  },
                  .openRecord = [&acted](const QWidget*, const AuditEntry&) { ++acted; }},
                 {}));
         },
         [](QWidget* w) { return qobject_cast<ClickableSurface*>(w) && w->parentWidget(); },
         {}},
        {"office image tile",
         [](KitWindow& window, int& acted) {
             window.add(new OfficeDetailsSection([](OfficeField) { return std::make_shared<TextController>(); },
                                                 {.onPickImage = [&acted] { ++acted; }}, false, {}));
         },
         inside("imageTile"),
         {}},
        {"meeting time field",
         [](KitWindow& window, int&) { window.add(new MeetingEditor(std::nullopt)); },
         [](QWidget* w) {
             // Climbs from the widget to the nearest MeetingEditor. A widget without a parent or
             // outside an editor ends with null, which the return line turns into false.
             auto* editor = qobject_cast<MeetingEditor*>(w->parentWidget());
             for (QWidget* p = w->parentWidget(); !editor && p; p = p->parentWidget())
                 editor = qobject_cast<MeetingEditor*>(p);
             return editor && w == editor->startField();
         },
         [](KitWindow& window) { return window.window.findChild<ThemedTimePicker*>() != nullptr; }},
        {"crumb",
         [](KitWindow& window, int& acted) {
             // Only the first crumb has a callback; the last one stands for the current page and
             // has nothing to do.
             window.add(new BreadCrumb({{u"Patienten"_s, [&acted] { ++acted; }}, {u"Anna Berg"_s, {}}}));
         },
         [](QWidget* w) { return qobject_cast<ClickableSurface*>(w) != nullptr; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, so it is destroyed after it and the callbacks that hold a
        // reference to it never outlive it.
        int acted = 0;
        KitWindow window(1100, 800);
        c.build(window, acted);
        activate(window);
        QWidget* target = tabTo(window, c.target);
        ASSERT_NE(target, nullptr) << "Tab reaches it";
        QTest::keyClick(target, Qt::Key_Space);
        KitWindow::settle();
        // The meeting field leaves `acted` at 0, because its effect is an opened time picker. The
        // other rows must have acted exactly once.
        if (c.actedInWindow)
            EXPECT_TRUE(c.actedInWindow(window));
        else
            EXPECT_EQ(acted, 1);
        // Escape closes what a row opened, so that the window is not destroyed with a dialog still
        // on it.
        for (DialogHost* host : DialogHost::openHosts(&window.window))
            QTest::keyClick(host, Qt::Key_Escape);
        KitWindow::settle();
    }
}
