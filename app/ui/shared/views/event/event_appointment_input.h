#pragma once

// Pointer input of the painted appointment tiles of one view: taps (Shift or the right button ask for the
// shift-tap), the status circle, the 7 px resize handles at the top and bottom edge with their snapped
// delta, and the hold that starts a move through the drag controller. One object per view; it keeps the
// state of the pointer that is down.

#include <functional>
#include <optional>

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/views/event/appointment_tile_rules.h"

class AppointmentDragController;
class CalendarGlobals;
struct ParallelHoverSlot;

struct EventAppointmentCallbacks {
    std::function<void(const AppointmentWithDetails&)> onTap;
    std::function<void(const AppointmentWithDetails&)> onShiftTap;
    std::function<void(const AppointmentWithDetails&)> onStatusTap; // none: the status part has no action
    std::function<void(const AppointmentWithDetails&, const DateTime& start, const DateTime& end)> onResize;
};

// What one tile allows, from its view.
struct EventAppointmentAllows {
    tile_rules::ResizeLimits limits;
    bool resizeStart = false;
    bool resizeEnd = false;
};

class EventAppointmentInput {
public:
    static constexpr double handleHeight = 7;

    EventAppointmentInput(CalendarGlobals& globals, AppointmentDragController* drag, EventAppointmentCallbacks callbacks);

    // The edge whose handle lies under `pos`, when resizing is allowed there.
    static std::optional<tile_rules::ResizeEdge> handleAt(const QPointF& pos, const QRectF& slot, const EventAppointmentAllows& allows);
    // While the parallel-create modifier is held the tile of a sport therapist, a no-show or a late
    // cancellation gives way to the slot layer, and shrinks to the left half of its slot over an
    // overlapping hovered parallel slot of its therapist.
    static bool ignoresPointer(const AppointmentWithDetails& details, bool modifierHeld);
    static QRectF shrunkSlot(const QRectF& slot, const AppointmentWithDetails& details, bool modifierHeld,
                             const std::optional<ParallelHoverSlot>& hovered);

    // The view whose window shows the drag's feedback card.
    void setFeedbackHost(QWidget* host) { feedbackHost_ = host; }

    void hover(const QPointF& pos, const QRectF& slot, const EventAppointmentAllows& allows);
    bool handleHovered() const { return hoveredHandle_.has_value(); }

    // Pointer events in the column's coordinates; true when the tile took them.
    bool press(const QPointF& pos, const QPointF& globalPos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
               const QRectF& slot, const AppointmentWithDetails& details, const EventAppointmentAllows& allows,
               const std::optional<QRectF>& statusCircle);
    bool move(const QPointF& pos, const QPointF& globalPos);
    bool release(const QPointF& pos, const QPointF& globalPos);
    void cancel();

    bool resizing() const { return resizeEdge_.has_value(); }
    int resizeDelta() const { return delta_; }
    std::optional<qint64> resizingAppointmentId() const;
    // The box drawn while a resize runs: it follows the snapped delta, unclipped by its slot.
    QRectF resizedSlot(const QRectF& slot) const;
    // The range the running resize would give at its current delta.
    std::optional<std::pair<DateTime, DateTime>> resizingRange() const;

private:
    CalendarGlobals& globals_;
    AppointmentDragController* drag_;
    EventAppointmentCallbacks callbacks_;
    std::optional<tile_rules::ResizeEdge> hoveredHandle_;
    std::optional<tile_rules::ResizeEdge> resizeEdge_;
    std::optional<AppointmentWithDetails> pressed_;
    EventAppointmentAllows allows_;
    QPointF lastPos_;
    double movement_ = 0;
    int delta_ = 0;
    bool tapPending_ = false;
    QPointer<QWidget> feedbackHost_;
};
