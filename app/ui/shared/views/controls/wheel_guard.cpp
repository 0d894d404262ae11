/*
 * Filters the wheel events of the whole application and sends those over an unfocused value
 * control to the scroll area around it. eventFilter asks passesToPage, which walks up from the
 * widget to find the control and its area; what it declines is delivered as usual.
 */
#include "app/ui/shared/views/controls/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The value control `widget` is part of (a spin box's line edit belongs to the spin box); none for others.
// A scroll bar is a slider too, but scrolling is what it is for.
QWidget* valueControlOf(QWidget* widget)
{
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QScrollBar*>(w))
            return nullptr;
        if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
            return w;
        // A scroll area met first ends the search, so its content is not taken for part of a
        // control further out.
        if (qobject_cast<QAbstractScrollArea*>(w))
            return nullptr;
    }
    return nullptr;
}

QAbstractScrollArea* scrollAreaAround(const QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void WheelGuard::installOnce()
{
    auto* app = QCoreApplication::instance();
    // The application owns the guard as its direct child, which is how a second call finds it.
    if (!app || app->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelGuard(app));
}

bool WheelGuard::passesToPage(const QWidget* widget)
{
    QWidget* control = valueControlOf(const_cast<QWidget*>(widget));
    // The focus may sit on an inner part, such as a spin box's line edit, so descendants count
    // too.
    if (!control || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
        return false;
    return scrollAreaAround(control) != nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!passesToPage(widget))
        return false;
    // Neither lookup gives null here, since passesToPage has just found both.
    QAbstractScrollArea* area = scrollAreaAround(valueControlOf(widget));
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF at = area->viewport()->mapFromGlobal(wheel->globalPosition());
    QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    // The copy meets this filter again. From the viewport valueControlOf reaches the scroll area
    // and returns null, so it is delivered and not redirected a second time.
    QCoreApplication::sendEvent(area->viewport(), &forwarded);
    return true;
}
