#pragma once

// The strip at the bottom of the calendar that takes a dragged appointment: "Abbrechen" only ends the
// drag, "Absagen" cancels the appointment. The zones slide in when a drag starts and out when it ends;
// while the dragged appointment is over one it lights up in its accent colour.

#include <functional>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/reactive/subscription.h"

class CalendarGlobals;

class CalendarDropZone final : public QWidget, public AppointmentDropTarget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr auto kSlideTime = std::chrono::milliseconds(250);
    static constexpr auto kColorTime = std::chrono::milliseconds(150);

    struct Options {
        QString label;
        Symbol icon;
        Symbol activeIcon;
        QColor accentColor;
        QColor idleColor;
        // Called with the dropped appointment; none: a drop only ends the drag.
        std::function<void(const AppointmentWithDetails&)> onAccept;
    };

    CalendarDropZone(Options options, CalendarGlobals& globals, Scheduler& scheduler, QWidget* parent = nullptr);

    QString label() const { return options_.label; }
    // A dragged appointment is over the zone.
    bool isActive() const { return hovering_; }
    // 0 when slid in, -height when out of view.
    qreal slideOffset() const { return offset_; }
    // The background drawn now (mid-way while the colour changes).
    QColor background() const;

    bool containsGlobal(const QPointF& globalPos) const override;
    void dragMoved(const AppointmentWithDetails& details, const QPointF& globalPos) override;
    void dragLeft() override;
    bool dropped(const AppointmentWithDetails& details, const QPointF& globalPos) override;

    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onDraggingChanged(bool dragging);
    void setHovering(bool hovering);

    Options options_;
    CalendarGlobals& globals_;
    TimedTransition slide_;
    TimedTransition color_;
    Subscription dragging_;
    qreal offset_ = -kHeight;
    // 0 idle … 1 accent.
    qreal activeness_ = 0;
    bool hovering_ = false;
};

// "Abbrechen" and "Absagen" side by side, equally wide. Attach it to the calendar's drag controller so
// drags reach it.
class CalendarCancelDropZone final : public QWidget {
    Q_OBJECT
public:
    CalendarCancelDropZone(std::function<void(const AppointmentWithDetails&)> cancelAppointment, CalendarGlobals& globals,
                           Scheduler& scheduler, QWidget* parent = nullptr);
    ~CalendarCancelDropZone() override;

    // The zones are asked before the targets under them; the controller must outlive this widget or be
    // detached first.
    void attach(AppointmentDragController* controller);
    void detach();

    CalendarDropZone* abortZone() const { return abort_; }
    CalendarDropZone* cancelZone() const { return cancel_; }

private:
    CalendarDropZone* abort_ = nullptr;
    CalendarDropZone* cancel_ = nullptr;
    AppointmentDragController* controller_ = nullptr;
};
