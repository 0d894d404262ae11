/*
 * Wraps a widget in a scope holding the shared keys, finds the nearest scope by climbing the
 * parents, and records where a dragged tile was grabbed.
 */
#include "app/ui/office/screens/calendar/calendar_keys.h"

#include <QVBoxLayout>

#include "app/data/services/calendar/calendar_globals.h"

CalendarKeysScope::CalendarKeysScope(std::shared_ptr<CalendarKeys> keys, QWidget* child, QWidget* parent)
    : QWidget(parent), keys_(std::move(keys))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

std::shared_ptr<CalendarKeys> CalendarKeysScope::maybeOf(const QWidget* widget)
{
    // Starts at the widget itself, so a scope passed in yields its own keys and the innermost
    // scope wins.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* scope = qobject_cast<const CalendarKeysScope*>(w))
            return scope->keys();
    }
    return nullptr;
}

QPointF recordAppointmentGrabOffset(CalendarGlobals& globals, const QPointF& tileTopLeft, const QPointF& pointer)
{
    const QPointF offset = pointer - tileTopLeft;
    globals.appointmentDragGrabOffset.setValue(offset);
    return offset;
}
