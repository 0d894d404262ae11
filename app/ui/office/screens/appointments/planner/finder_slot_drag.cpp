/*
 * Tracks one slot from press to release and passes it to whichever registered target lies under
 * the pointer. press() arms, move() starts the drag and reports hover, and release() or cancel()
 * ends it through finish(). Targets are held as plain pointers and not owned.
 */
#include "app/ui/office/screens/appointments/planner/finder_slot_drag.h"

#include <algorithm>

#include <QApplication>

void FinderSlotDrag::addTarget(FinderDropTarget* target, bool overlay)
{
    (overlay ? overlays_ : targets_).push_back(target);
}

void FinderSlotDrag::removeTarget(FinderDropTarget* target)
{
    // A target has to be removed before it is destroyed. It gets no dragLeft() here, the hover is
    // just forgotten.
    std::erase(targets_, target);
    std::erase(overlays_, target);
    if (hovered_ == target)
        hovered_ = nullptr;
}

void FinderSlotDrag::press(const DateTimeRange& slot, const QPointF& globalPos)
{
    pending_ = slot;
    pressed_ = globalPos;
}

FinderDropTarget* FinderSlotDrag::targetAt(const QPointF& globalPos) const
{
    for (FinderDropTarget* overlay : overlays_) {
        if (overlay->containsGlobal(globalPos))
            return overlay;
    }
    // Searched from the back, so where targets overlap the one added last wins.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if ((*it)->containsGlobal(globalPos))
            return *it;
    }
    return nullptr;
}

void FinderSlotDrag::move(const QPointF& globalPos)
{
    if (!pending_)
        return;
    if (!dragging()) {
        // With a start distance of 10, a move by 4 and 5 pixels gives 9 and still counts as a
        // click.
        if ((globalPos - pressed_).manhattanLength() < QApplication::startDragDistance())
            return;
        isDragging.setValue(true);
    }
    FinderDropTarget* target = targetAt(globalPos);
    // The old target hears dragLeft() before the new one hears dragMoved(), so no two show a hover
    // at once.
    if (hovered_ && hovered_ != target)
        hovered_->dragLeft();
    hovered_ = target;
    if (target)
        target->dragMoved(*pending_, globalPos);
}

bool FinderSlotDrag::release(const QPointF& globalPos)
{
    if (!pending_)
        return false;
    const bool wasDragging = dragging();
    // Copied because finish() empties pending_ before the drop is delivered. The target therefore
    // already finds the drag ended.
    const DateTimeRange slot = *pending_;
    if (wasDragging) {
        FinderDropTarget* target = targetAt(globalPos);
        if (hovered_ && hovered_ != target)
            hovered_->dragLeft();
        hovered_ = nullptr;
        finish();
        if (target)
            target->dropped(slot, globalPos);
        return true;
    }
    finish();
    return false;
}

void FinderSlotDrag::cancel()
{
    if (hovered_)
        hovered_->dragLeft();
    hovered_ = nullptr;
    finish();
}

void FinderSlotDrag::finish()
{
    pending_.reset();
    isDragging.setValue(false);
}
