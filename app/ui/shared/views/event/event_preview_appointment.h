#pragma once

// The planner calendar's tiles, painted into a timeline day column: the patient's existing appointments
// ("bestehend"), the planned slots (start time, to move or remove) and the suggestions (to accept);
// blocked time and the patient's free time draw nothing here (the planner paints them as backgrounds).

#include <QColor>
#include <QRectF>
#include <QString>

#include "app/data/entities/preview_calendar_event.h"
#include "app/data/services/calendar/timeline_event.h"

class QPainter;

class EventPreviewAppointment {
public:
    enum class Kind { none, existing, planned, suggestion };
    using Event = TimelineEvent<PreviewCalendarEvent>;

    static Kind kindOf(const Event& event);
    // Blocked time and free time are no tiles.
    static bool isTile(const Event& event) { return kindOf(event) != Kind::none; }
    // `therapistColor`: the palette colour of the event's therapist.
    static void paint(QPainter& painter, const QRectF& tile, const Event& event, const QColor& therapistColor);
    // "Bestehender Termin bei Anna Berg" (without a name: "Bestehender Termin").
    static QString toolTip(const Event& event, const QString& therapistName);
};
