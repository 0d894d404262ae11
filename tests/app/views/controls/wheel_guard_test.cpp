#include <functional>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/ui/shared/views/controls/wheel_guard.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

namespace {

// One notch of the wheel turned towards the user, over the middle of `target`.
void turnWheel(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

struct GuardedApplication {
    GuardedApplication() { WheelGuard::installOnce(); }
    // The guard lives on the application; the other tests run without it.
    ~GuardedApplication() { delete QCoreApplication::instance()->findChild<WheelGuard*>(); }
};

} // namespace

// Over a scrolling page an unfocused slider, spin box or drop-down leaves its value alone and the page
// scrolls; once the user focused it, it takes the wheel.
TEST(KitWheelGuard, ControlsOnAScrollingPageTakeTheWheelOnlyWhenFocused)
{
    GuardedApplication guard;
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<int(QWidget*)> value;
    };
    const Case cases[] = {
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 10);
             slider->setValue(5);
             return slider;
         },
         [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
        {"spin box",
         [] {
             auto* spin = new QSpinBox;
             spin->setRange(0, 10);
             spin->setValue(5);
             return spin;
         },
         [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
        {"drop-down",
         [] {
             auto* combo = new QComboBox;
             combo->addItems({u"a"_s, u"b"_s, u"c"_s});
             combo->setCurrentIndex(1);
             return combo;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumrik::test::KitWindow window(300, 200);
        auto* scroll = window.add(new QScrollArea);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        QWidget* control = c.make();
        column->addWidget(control);
        column->addSpacing(2000);
        scroll->setWidget(page);
        window.show();
        const int before = c.value(control);

        turnWheel(control);
        EXPECT_EQ(c.value(control), before) << "unfocused, the value stays";
        EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "and the page scrolls";

        control->setFocus(Qt::MouseFocusReason);
        window.window.activateWindow();
        QApplication::setActiveWindow(&window.window);
        lumrik::test::KitWindow::settle();
        ASSERT_TRUE(control->hasFocus());
        turnWheel(control);
        EXPECT_NE(c.value(control), before) << "focused, the wheel changes the value";
    }
}

// Outside a scrolling page the wheel has nothing else to do, so a control keeps it.
TEST(KitWheelGuard, AControlOutsideAScrollingPageKeepsTheWheel)
{
    GuardedApplication guard;
    lumrik::test::KitWindow window(300, 200);
    auto* slider = window.add(new QSlider(Qt::Horizontal));
    slider->setRange(0, 10);
    slider->setValue(5);
    window.show();
    turnWheel(slider);
    EXPECT_NE(slider->value(), 5);
}
