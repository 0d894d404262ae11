#pragma once

// The planner calendar's tiles, painted into a timeline day column: the patient's existing appointments
// ("bestehend"), the planned slots (start time, to move or remove) and the suggestions (to accept);
// blocked time and the patient's free time draw nothing here (the planner paints them as backgrounds).

#include <optional>

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "app/data/entities/preview_calendar_event.h"
#include "app/data/services/calendar/timeline_event.h"
#include "app/ui/shared/views/event/appointment_tile_rules.h"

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
    // Over a planned tile while its edge is dragged: the new range and duration on the darker colour.
    static void paintResizeOverlay(QPainter& painter, const QRectF& tile, const DateTimeRange& range, const QColor& darkColor);

    // Dragging a planned tile's top or bottom edge: the press on its 7 px handle, the summed pointer
    // movement snapped to the grid and kept inside the limits, and on release the new range when it changed.
    class Resize {
    public:
        static constexpr double handleHeight = 7;
        // The edge whose handle lies under `pos`.
        static std::optional<tile_rules::ResizeEdge> edgeAt(const QPointF& pos, const QRectF& tile);
        // A planned slot's limits: from the first to the last hour the planner shows on the slot's day.
        static tile_rules::ResizeLimits visibleDayLimits(const DateTimeRange& range, int startHour, int endHour,
                                                         double heightPerMinute, int snapMinutes);

        // True when the press lies on a handle (the resize then runs).
        bool press(const QPointF& pos, const QRectF& tile, const DateTimeRange& range, const tile_rules::ResizeLimits& limits);
        // True when the snapped delta changed.
        bool move(const QPointF& pos);
        // The new range, or none when nothing changed.
        std::optional<DateTimeRange> release();
        void cancel();

        bool active() const { return edge_.has_value(); }
        bool resizes(const DateTimeRange& range) const { return edge_ && range_ == range; }
        int deltaMinutes() const { return delta_; }
        // The range at the current delta, and the box that follows it, unclipped by the tile's slot.
        DateTimeRange currentRange() const;
        QRectF resizedTile(const QRectF& tile) const;

    private:
        std::optional<tile_rules::ResizeEdge> edge_;
        DateTimeRange range_;
        tile_rules::ResizeLimits limits_;
        double lastY_ = 0;
        double movement_ = 0;
        int delta_ = 0;
    };
};
