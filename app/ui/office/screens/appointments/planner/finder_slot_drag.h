#pragma once

// Moving a planned slot of the planner inside the window, without the system's drag and drop (which
// would grab the pointer and hide the columns' hover and live refusal): a press on a planned tile arms
// it, a move past the drag distance starts it and sets `isDragging` (the drop zones and the calendar's
// top padding follow it), moves and the drop go to the registered targets, and a release without a move
// is a click on the tile.

#include <optional>
#include <vector>

#include <QPointF>

#include "platform/reactive/change_notifier.h"
#include "platform/values/date_time_range.h"

class FinderDropTarget {
public:
    virtual ~FinderDropTarget() = default;
    virtual bool containsGlobal(const QPointF& globalPos) const = 0;
    virtual void dragMoved(const DateTimeRange& dragged, const QPointF& globalPos) = 0;
    virtual void dragLeft() = 0;
    virtual void dropped(const DateTimeRange& dragged, const QPointF& globalPos) = 0;
};

class FinderSlotDrag {
public:
    FinderSlotDrag() = default;
    FinderSlotDrag(const FinderSlotDrag&) = delete;
    FinderSlotDrag& operator=(const FinderSlotDrag&) = delete;

    ValueNotifier<bool> isDragging{false};

    // Overlays (the drop zones) lie over every other target.
    void addTarget(FinderDropTarget* target, bool overlay = false);
    void removeTarget(FinderDropTarget* target);

    void press(const DateTimeRange& slot, const QPointF& globalPos);
    void move(const QPointF& globalPos);
    // True when a drag ended here (the press was no click).
    bool release(const QPointF& globalPos);
    void cancel();

    bool armed() const { return pending_.has_value(); }
    bool dragging() const { return isDragging.value(); }
    const std::optional<DateTimeRange>& dragged() const { return pending_; }

private:
    FinderDropTarget* targetAt(const QPointF& globalPos) const;
    void finish();

    std::vector<FinderDropTarget*> overlays_;
    std::vector<FinderDropTarget*> targets_;
    std::optional<DateTimeRange> pending_;
    QPointF pressed_;
    FinderDropTarget* hovered_ = nullptr;
};
