#include "app/ui/shared/views/event/appointment_drag_controller.h"

#include <algorithm>

#include <QToolTip>

#include "app/data/services/calendar/calendar_globals.h"

AppointmentDragController::AppointmentDragController(CalendarGlobals& globals, Scheduler& scheduler,
                                                     std::function<void()> clearSearch)
    : globals_(globals), scheduler_(scheduler), clearSearch_(std::move(clearSearch))
{
}

AppointmentDragController::~AppointmentDragController()
{
    if (dragging_)
        finish();
}

void AppointmentDragController::addTarget(AppointmentDropTarget* target)
{
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

void AppointmentDragController::removeTarget(AppointmentDropTarget* target)
{
    std::erase(targets_, target);
    if (hovered_ == target)
        hovered_ = nullptr;
}

void AppointmentDragController::press(const AppointmentWithDetails& details, const QPointF& tileTopLeft,
                                      const QPointF& pointer, const QPointF& globalPos)
{
    if (dragging_)
        cancel();
    pending_ = details;
    grabTileTopLeft_ = tileTopLeft;
    grabPointer_ = pointer;
    lastGlobal_ = globalPos;
    hold_ = scheduler_.singleShot(holdTime, [this] { start(); });
}

void AppointmentDragController::start()
{
    if (!pending_)
        return;
    dragging_ = true;
    QToolTip::hideText();
    if (clearSearch_)
        clearSearch_();
    const QPointF offset = grabPointer_ - grabTileTopLeft_;
    globals_.appointmentDragGrabOffset.setValue(offset);
    globals_.isDraggingAppointment.setValue(true);
    if (onChanged)
        onChanged();
}

AppointmentDropTarget* AppointmentDragController::targetAt(const QPointF& globalPos) const
{
    for (AppointmentDropTarget* target : targets_) {
        if (target->containsGlobal(globalPos))
            return target;
    }
    return nullptr;
}

void AppointmentDragController::move(const QPointF& globalPos)
{
    lastGlobal_ = globalPos;
    if (!dragging_ || !pending_)
        return;
    AppointmentDropTarget* target = targetAt(globalPos);
    if (hovered_ && hovered_ != target)
        hovered_->dragLeft();
    hovered_ = target;
    if (target)
        target->dragMoved(*pending_, globalPos);
    if (onChanged)
        onChanged();
}

bool AppointmentDragController::release(const QPointF& globalPos)
{
    hold_.cancel();
    if (!dragging_) {
        pending_.reset();
        return false;
    }
    const AppointmentWithDetails details = *pending_;
    AppointmentDropTarget* target = targetAt(globalPos);
    finish();
    if (target)
        target->dropped(details, globalPos);
    return true;
}

void AppointmentDragController::cancel()
{
    hold_.cancel();
    if (dragging_)
        finish();
    pending_.reset();
}

void AppointmentDragController::finish()
{
    if (hovered_)
        hovered_->dragLeft();
    hovered_ = nullptr;
    dragging_ = false;
    pending_.reset();
    globals_.isDraggingAppointment.setValue(false);
    globals_.appointmentDragGrabOffset.setValue(QPointF());
    if (onChanged)
        onChanged();
}
