#pragma once

// Haptic feedback for items held and dragged with a finger: a medium impact when the finger rests 500 ms
// without moving more than 18 pixels, or a selection click when it moved further before that and the
// child started a drag; at most one per contact, nothing for a mouse or a pen. The device kind comes from
// the pointer events; the hold timer runs on the Scheduler.

#include <chrono>
#include <functional>
#include <optional>

#include <QPointF>
#include <QWidget>

#include "platform/haptics/haptics.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

// The rule, apart from any widget: fed with one contact's pointer events and the child's drag start.
class DragHoldTracker {
public:
    static constexpr std::chrono::milliseconds kHoldDelay{500};
    static constexpr qreal kMoveThreshold = 18;

    DragHoldTracker(Scheduler& scheduler, Haptics& haptics) : scheduler_(&scheduler), haptics_(&haptics) {}

    void pointerDown(QPointF position, bool isTouch);
    void pointerMove(QPointF position);
    // Lifted or cancelled.
    void pointerUp();
    void dragStarted();

    bool isHoldTimerRunning() const { return holdRunning_; }

private:
    void tryDragImpulse();

    Scheduler* scheduler_;
    Haptics* haptics_;
    Subscription holdTimer_;
    bool holdRunning_ = false;
    std::optional<QPointF> start_;
    bool isTouch_ = false;
    bool holdFired_ = false;
    bool dragStarted_ = false;
    bool dragImpulseSent_ = false;
    bool moved_ = false;
};

// Watches the pointer events of the child its builder makes (the child keeps taking them); the builder
// gets the callback to call when the child starts a drag.
class DragHoldHaptics final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(std::function<void()> onDragStarted)>;

    explicit DragHoldHaptics(Builder builder, Scheduler& scheduler = Scheduler::system(),
                             Haptics& haptics = Haptics::system(), QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    DragHoldTracker& tracker() { return tracker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DragHoldTracker tracker_;
    QWidget* child_ = nullptr;
};
