/*
 * Sorts each press on a tile in a fixed order: tiles that give way, the shift-tap, the status
 * circle, the resize handles, and last a press that may become a tap or a drag. What the press
 * stored decides the later calls: with a resize edge set, move and release work on the snapped
 * delta, otherwise they go to the drag controller. A release that ends neither a resize nor a drag
 * completes the pending tap. The drawing helpers read the same edge and delta, so box, range and
 * final result agree.
 */
#include "app/ui/shared/views/event/event_appointment_input.h"

#include <QToolTip>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"

using tile_rules::ResizeEdge;

EventAppointmentInput::EventAppointmentInput(CalendarGlobals& globals, AppointmentDragController* drag,
                                             EventAppointmentCallbacks callbacks)
    : globals_(globals), drag_(drag), callbacks_(std::move(callbacks))
{
}

std::optional<ResizeEdge> EventAppointmentInput::handleAt(const QPointF& pos, const QRectF& slot, const EventAppointmentAllows& allows)
{
    if (!slot.contains(pos))
        return std::nullopt;
    // The top edge is tested first, so it wins where the handles of a short slot overlap. In a
    // slot from y 100 to 110 the handles cover 100–107 and 103–110: y 105 gives the top, or the
    // bottom when only resizeEnd is allowed.
    if (allows.resizeStart && pos.y() < slot.top() + handleHeight)
        return ResizeEdge::top;
    if (allows.resizeEnd && pos.y() >= slot.bottom() - handleHeight)
        return ResizeEdge::bottom;
    return std::nullopt;
}

bool EventAppointmentInput::ignoresPointer(const AppointmentWithDetails& details, bool modifierHeld)
{
    if (!modifierHeld)
        return false;
    const AppointmentStatus status = details.appointment.appointmentStatus();
    return details.therapist.isSportTherapist() || status == AppointmentStatus::didNotShowUp
        || status == AppointmentStatus::canceledLate;
}

QRectF EventAppointmentInput::shrunkSlot(const QRectF& slot, const AppointmentWithDetails& details, bool modifierHeld,
                                         const std::optional<ParallelHoverSlot>& hovered)
{
    if (!ignoresPointer(details, modifierHeld) || !hovered)
        return slot;
    const Appointment& a = details.appointment;
    // Both conditions must hold for an overlap: 9:00–9:30 against a hovered 9:15–9:45 starts
    // before 9:45 and ends after 9:15, so a 100 px wide slot shrinks to 50 px.
    const bool overlaps = hovered->therapistId == a.therapistId && a.start.isBefore(hovered->end) && a.end.isAfter(hovered->start);
    return overlaps ? QRectF(slot.left(), slot.top(), slot.width() / 2, slot.height()) : slot;
}

void EventAppointmentInput::hover(const QPointF& pos, const QRectF& slot, const EventAppointmentAllows& allows)
{
    // Frozen while a resize runs, so the handle stays hovered even when the pointer leaves its
    // strip.
    if (!resizeEdge_)
        hoveredHandle_ = handleAt(pos, slot, allows);
}

bool EventAppointmentInput::press(const QPointF& pos, const QPointF& globalPos, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers, const QRectF& slot, const AppointmentWithDetails& details,
                                  const EventAppointmentAllows& allows, const std::optional<QRectF>& statusCircle)
{
    if (ignoresPointer(details, globals_.parallelCreateModifierHeld.value()))
        return false;
    globals_.lastAppointmentTapX = globalPos.x();
    // Fires on the press itself and stores nothing, so the release that follows has no tap to
    // report from it.
    if (button == Qt::RightButton || (button == Qt::LeftButton && modifiers.testFlag(Qt::ShiftModifier))) {
        if (callbacks_.onShiftTap)
            callbacks_.onShiftTap(details);
        return true;
    }
    if (button != Qt::LeftButton)
        return false;
    if (statusCircle && statusCircle->contains(pos)) {
        // An appointment without an id is never busy. A press on a busy circle is still taken, so
        // it does not fall through to a tap or drag.
        const bool busy = details.appointment.id && globals_.statusBusyAppointmentIds.value().contains(*details.appointment.id);
        if (!busy && callbacks_.onStatusTap)
            callbacks_.onStatusTap(details);
        return true;
    }
    hoveredHandle_ = handleAt(pos, slot, allows);
    pressed_ = details;
    allows_ = allows;
    lastPos_ = pos;
    if (hoveredHandle_) {
        QToolTip::hideText();
        // Returns before the tap is marked pending and before the drag controller hears of the
        // press, so a handle press starts a resize only.
        resizeEdge_ = hoveredHandle_;
        movement_ = 0;
        delta_ = 0;
        return true;
    }
    tapPending_ = true;
    if (drag_)
        drag_->press(details, slot, pos, globalPos, feedbackHost_);
    return true;
}

bool EventAppointmentInput::move(const QPointF& pos, const QPointF& globalPos)
{
    if (resizeEdge_ && pressed_) {
        // Sums the raw vertical movement and derives the delta from the total, so steps too small
        // to change the delta still count.
        movement_ += pos.y() - lastPos_.y();
        lastPos_ = pos;
        delta_ = tile_rules::resizeDeltaMinutes(*resizeEdge_, movement_, pressed_->appointment, allows_.limits);
        return true;
    }
    if (drag_ && drag_->dragging()) {
        drag_->move(globalPos);
        return true;
    }
    return false;
}

bool EventAppointmentInput::release(const QPointF&, const QPointF& globalPos)
{
    if (resizeEdge_ && pressed_) {
        // Copied first because cancel() clears these fields, and cancelled before the callback so
        // that onResize already finds the resize ended.
        const auto edge = *resizeEdge_;
        const int delta = delta_;
        const AppointmentWithDetails details = *pressed_;
        cancel();
        if (const auto range = tile_rules::resizedRange(edge, delta, details.appointment); range && callbacks_.onResize)
            callbacks_.onResize(details, range->first, range->second);
        return true;
    }
    const bool dragged = drag_ && drag_->release(globalPos);
    const bool tap = tapPending_ && !dragged && pressed_;
    // Copied and cleared before onTap runs, so the callback finds no press left over.
    const std::optional<AppointmentWithDetails> details = pressed_;
    tapPending_ = false;
    pressed_.reset();
    if (tap && callbacks_.onTap)
        callbacks_.onTap(*details);
    return tap || dragged;
}

// Leaves hoveredHandle_ as it is; the next hover or press sets it anew.
void EventAppointmentInput::cancel()
{
    resizeEdge_.reset();
    pressed_.reset();
    movement_ = 0;
    delta_ = 0;
    tapPending_ = false;
    if (drag_)
        drag_->cancel();
}

std::optional<qint64> EventAppointmentInput::resizingAppointmentId() const
{
    return resizeEdge_ && pressed_ ? pressed_->appointment.id : std::nullopt;
}

QRectF EventAppointmentInput::resizedSlot(const QRectF& slot) const
{
    if (!resizeEdge_)
        return slot;
    // A delta of 15 minutes at 2 px per minute moves the dragged edge 30 px down; the opposite
    // edge stays.
    const double shift = delta_ * allows_.limits.heightPerMinute;
    if (*resizeEdge_ == ResizeEdge::top)
        return slot.adjusted(0, shift, 0, 0);
    return slot.adjusted(0, 0, 0, shift);
}

std::optional<std::pair<DateTime, DateTime>> EventAppointmentInput::resizingRange() const
{
    if (!resizeEdge_ || !pressed_)
        return std::nullopt;
    const Appointment& a = pressed_->appointment;
    const std::chrono::minutes shift(delta_);
    if (*resizeEdge_ == ResizeEdge::top)
        return std::pair{a.start.add(shift), a.end};
    return std::pair{a.start, a.end.add(shift)};
}
