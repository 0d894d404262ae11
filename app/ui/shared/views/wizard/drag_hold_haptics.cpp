/*
 * Gives one haptic pulse per touch press, for a hold or for an early drag. DragHoldHaptics filters
 * its child's touch and mouse events into the tracker, and the child reports its drag through the
 * callback its builder received. A finger that stays within the threshold until the hold delay
 * ends triggers the medium impact. One that moves away sooner cancels that timer and gets the
 * selection click once the drag has started too.
 */
#include "app/ui/shared/views/wizard/drag_hold_haptics.h"

#include <cmath>

#include <QEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QVBoxLayout>

// Each press starts from cleared flags and a cancelled timer. For a mouse start_ stays empty,
// which makes pointerMove() return at once.
void DragHoldTracker::pointerDown(QPointF position, bool isTouch)
{
    holdTimer_.cancel();
    holdRunning_ = false;
    isTouch_ = isTouch;
    holdFired_ = false;
    dragStarted_ = false;
    dragImpulseSent_ = false;
    moved_ = false;
    if (!isTouch) {
        start_.reset();
        return;
    }
    start_ = position;
    holdRunning_ = true;
    holdTimer_ = scheduler_->singleShot(kHoldDelay, [this] {
        holdRunning_ = false;
        holdFired_ = true;
        haptics_->mediumImpact();
    });
}

// Measures the distance from the press, not from the last move, and reacts once per press. An
// offset of (3, 4) counts as 5; a distance equal to the threshold is still a hold.
void DragHoldTracker::pointerMove(QPointF position)
{
    if (!start_ || moved_)
        return;
    const QPointF delta = position - *start_;
    if (std::hypot(delta.x(), delta.y()) <= kMoveThreshold)
        return;
    moved_ = true;
    holdTimer_.cancel();
    holdRunning_ = false;
    tryDragImpulse();
}

// The drag and movement flags stay as they are until the next pointerDown().
void DragHoldTracker::pointerUp()
{
    holdTimer_.cancel();
    holdRunning_ = false;
    start_.reset();
}

void DragHoldTracker::dragStarted()
{
    dragStarted_ = true;
    tryDragImpulse();
}

// Drag start and movement may come in either order, so both callers try and the later one
// succeeds. A hold that already fired suppresses the click.
void DragHoldTracker::tryDragImpulse()
{
    if (!isTouch_ || !dragStarted_ || !moved_ || holdFired_ || dragImpulseSent_)
        return;
    dragImpulseSent_ = true;
    haptics_->selectionClick();
}

DragHoldHaptics::DragHoldHaptics(Builder builder, Scheduler& scheduler, Haptics& haptics, QWidget* parent)
    : QWidget(parent), tracker_(scheduler, haptics)
{
    setObjectName(QStringLiteral("DragHoldHaptics"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty builder, or one that returns null, leaves the widget without a child and without a
    // filter.
    if (builder)
        child_ = builder([this] { tracker_.dragStarted(); });
    if (child_) {
        layout->addWidget(child_);
        // Without this attribute Qt sends the child no touch events, only the mouse events made
        // from them.
        child_->setAttribute(Qt::WA_AcceptTouchEvents);
        child_->installEventFilter(this);
    }
}

bool DragHoldHaptics::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != child_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::TouchBegin: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only the first point is followed. Touchpads deliver touch events as well, so the device
        // type decides whether the press counts as touch.
        if (!touch->points().isEmpty())
            tracker_.pointerDown(touch->points().first().position(),
                                 touch->device()->type() == QInputDevice::DeviceType::TouchScreen);
        break;
    }
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->points().isEmpty())
            tracker_.pointerMove(touch->points().first().position());
        break;
    }
    // A cancelled touch ends the press like a lifted finger, so no hold fires afterwards.
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        tracker_.pointerUp();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A child that takes no touches gets mouse events made from them, which carry the touch screen as
        // their device; a second pointer down at the same place changes nothing.
        tracker_.pointerDown(mouse->position(), mouse->device()->type() == QInputDevice::DeviceType::TouchScreen);
        break;
    }
    case QEvent::MouseMove: {
        tracker_.pointerMove(static_cast<QMouseEvent*>(event)->position());
        break;
    }
    case QEvent::MouseButtonRelease:
        tracker_.pointerUp();
        break;
    default:
        break;
    }
    // The child keeps every event.
    return false;
}
