#pragma once

// How the calendar's view model reaches the timelines and the mini month grid it animates: three guarded
// pointers, filled by the views when they are built, and a scope widget around the calendar's content that
// any view inside finds by walking up its parents.

#include <memory>

#include <QPointer>
#include <QPointF>
#include <QWidget>

#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"

class CalendarGlobals;

struct CalendarKeys {
    QPointer<TimelineCalendarViewBase> dayTimelineKey;
    QPointer<TimelineCalendarViewBase> weekTimelineKey;
    QPointer<MonthGridCalendar> miniCalendarKey;
};

class CalendarKeysScope : public QWidget {
    Q_OBJECT
public:
    CalendarKeysScope(std::shared_ptr<CalendarKeys> keys, QWidget* child, QWidget* parent = nullptr);

    const std::shared_ptr<CalendarKeys>& keys() const { return keys_; }
    // The keys of the nearest scope around `widget`, or none.
    static std::shared_ptr<CalendarKeys> maybeOf(const QWidget* widget);

private:
    std::shared_ptr<CalendarKeys> keys_;
};

// The drag anchor of a tile: the pointer relative to the dragged tile's top-left corner, stored in the
// calendar's globals for the slot layer and returned.
QPointF recordAppointmentGrabOffset(CalendarGlobals& globals, const QPointF& tileTopLeft, const QPointF& pointer);
