#pragma once

// The two zones that slide in over the top of the planner calendar while a planned slot is dragged:
// "Abbrechen" (the slot stays where it was) and "Löschen" (the slot leaves the plan).

#include <functional>

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include "app/ui/office/screens/appointments/planner/finder_slot_drag.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/reactive/subscription.h"

class FinderDropZone final : public QWidget, public FinderDropTarget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    FinderDropZone(const QString& label, Symbol icon, const QColor& color, std::function<void(const DateTimeRange&)> onDrop,
                   QWidget* parent = nullptr);

    QString label() const { return label_; }
    bool isActive() const { return active_; }

    bool containsGlobal(const QPointF& globalPos) const override;
    void dragMoved(const DateTimeRange& dragged, const QPointF& globalPos) override;
    void dragLeft() override;
    void dropped(const DateTimeRange& dragged, const QPointF& globalPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setActive(bool active);

    QString label_;
    Symbol icon_;
    QColor color_;
    std::function<void(const DateTimeRange&)> onDrop_;
    bool active_ = false;
    QVariantAnimation fade_;
    double activeness_ = 0;
};

class FinderDropZones final : public QWidget {
    Q_OBJECT
public:
    FinderDropZones(FinderSlotDrag& drag, std::function<void(const DateTimeRange&)> onRemoveConfirmed,
                    QWidget* parent = nullptr);
    ~FinderDropZones() override;

    FinderDropZone* cancelZone() const { return cancel_; }
    FinderDropZone* deleteZone() const { return delete_; }
    // Shown while a drag runs (after the slide).
    bool isOut() const { return out_; }
    // Places the zones over the top of `area` (the parent's coordinates).
    void placeOver(const QRect& area);

private:
    void follow();

    FinderSlotDrag& drag_;
    FinderDropZone* cancel_ = nullptr;
    FinderDropZone* delete_ = nullptr;
    Subscription listening_;
    QVariantAnimation slide_;
    QRect area_;
    bool out_ = false;
};

// The curve the planner's drop zones and calendar padding move on.
QEasingCurve plannerSlideCurve();
