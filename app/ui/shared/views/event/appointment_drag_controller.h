#pragma once

// Moving an appointment inside the process, without the system's drag and drop (which would grab the
// pointer and hide the slot layer's hover and live conflict display): a hold of 500 ms on a tile starts
// the drag, the calendar's globals tell every view, moves and the drop go to the registered targets, and
// Escape or a cancelled pointer ends it without a drop.

#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QPointer>
#include <QRectF>

#include "app/data/entities/appointment_with_details.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class CalendarGlobals;
class QWidget;

// Where a dragged appointment can land (the slot layer, the cancel zone); global positions.
class AppointmentDropTarget {
public:
    virtual ~AppointmentDropTarget() = default;
    virtual bool containsGlobal(const QPointF& globalPos) const = 0;
    virtual void dragMoved(const AppointmentWithDetails& details, const QPointF& globalPos) = 0;
    virtual void dragLeft() = 0;
    // True when the target took the appointment.
    virtual bool dropped(const AppointmentWithDetails& details, const QPointF& globalPos) = 0;
};

class AppointmentDragController {
public:
    static constexpr std::chrono::milliseconds holdTime{500};

    AppointmentDragController(CalendarGlobals& globals, Scheduler& scheduler, std::function<void()> clearSearch = {});
    ~AppointmentDragController();

    void addTarget(AppointmentDropTarget* target);
    // A target that lies over others (the cancel zone over the slot layer): asked before them.
    void addTargetOnTop(AppointmentDropTarget* target);
    void removeTarget(AppointmentDropTarget* target);

    // Pointer down on a tile: the hold starts (`tile` and `pointer` in one coordinate system). The feedback
    // card floats over the window of `host`; without a host the drag runs without one.
    void press(const AppointmentWithDetails& details, const QRectF& tile, const QPointF& pointer,
               const QPointF& globalPos, QWidget* host = nullptr);
    void move(const QPointF& globalPos);
    // Pointer up: drops when a drag runs; true when a drag ended here (the press is then no tap).
    bool release(const QPointF& globalPos);
    // Escape or a cancelled pointer.
    void cancel();

    bool holding() const { return pending_.has_value() && !dragging_; }
    bool dragging() const { return dragging_; }
    const std::optional<AppointmentWithDetails>& dragged() const { return pending_; }
    QPointF lastGlobalPos() const { return lastGlobal_; }
    // The raised card under the pointer while a drag runs (a child of the host's window).
    QWidget* feedbackCard() const { return card_; }
    // Called when a drag starts or ends, for the views to repaint the faded tile and the feedback card.
    std::function<void()> onChanged;

private:
    void start();
    void finish();
    void placeCard();
    AppointmentDropTarget* targetAt(const QPointF& globalPos) const;

    CalendarGlobals& globals_;
    Scheduler& scheduler_;
    std::function<void()> clearSearch_;
    std::vector<AppointmentDropTarget*> targets_;
    std::optional<AppointmentWithDetails> pending_;
    QRectF grabTile_;
    QPointF grabPointer_;
    QPointF lastGlobal_;
    AppointmentDropTarget* hovered_ = nullptr;
    bool dragging_ = false;
    Subscription hold_;
    QPointer<QWidget> host_;
    QPointer<QWidget> card_;
    // Takes Escape from wherever the keyboard focus is while a drag runs.
    QPointer<QObject> escapeFilter_;
};
