#pragma once

// The planner calendar's layer of one column of one day: it paints the column's tinted backgrounds (kept
// until the day's or a neighbouring day's events change, never recomputed per paint), the hover ghost and
// the drag ghost, turns a click into a planned slot or a refusal toast, accepts dragged planned slots and
// shows what lies under the pointer in a bubble. It is no widget: the day's column widget paints it and
// hands it the pointer, and a hover repaints only that column.

#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/data/services/calendar/timeline_event_store.h"
#include "app/ui/office/screens/appointments/planner/finder_calendar_rules.h"
#include "app/ui/office/screens/appointments/planner/finder_slot_drag.h"
#include "platform/reactive/subscription.h"

class QPainter;


struct FinderCalendarDetectorInputs {
    finder_calendar::ColumnSpec spec;
    // The column's left edge and width inside its day's column widget.
    double left = 0;
    TimelineEventStore<PreviewCalendarEvent>* store = nullptr;
    std::function<bool(const finder_calendar::PreviewEvent&)> eventFilter;
    int columnIndex = 0;
    int columnCount = 1;
    // The filters of all columns of a day (empty for a single column).
    std::vector<std::function<bool(const finder_calendar::PreviewEvent&)>> columnFilters;
    bool showWeekends = false;
    // Whether a day is a holiday that counts (false in roster mode).
    std::function<bool(const DateTime&)> isHoliday;
    std::function<void(const DateTimeRange&)> onSlotTap;
    std::function<void(const DateTimeRange& dragged, const DateTimeRange& target)> onSlotDrop;
    std::function<void(const QString&)> onRefused;
    // Shows the bubble with a label under the ghost (anchored at a global top centre), or hides it (empty).
    std::function<void(const QString& label, const QColor& fill, const QPointF& globalTopCentre)> showBubble;
    // Registers the detector as a drop target for as long as it lives.
    FinderSlotDrag* drag = nullptr;
};

class FinderCalendarDetector final : public FinderDropTarget {
public:
    using Inputs = FinderCalendarDetectorInputs;

    FinderCalendarDetector(Inputs inputs, QWidget* column);
    ~FinderCalendarDetector() override;

    const Inputs& inputs() const { return inputs_; }
    const finder_calendar::ColumnSpec& spec() const { return inputs_.spec; }
    QRectF area() const { return QRectF(inputs_.left, 0, inputs_.spec.width, inputs_.spec.height); }
    QWidget* column() const { return column_; }

    void paint(QPainter& painter);
    // Pointer positions in the day column's coordinates.
    void hover(const QPointF& at);
    void clearHover();
    void click(const QPointF& at);

    // FinderDropTarget
    bool containsGlobal(const QPointF& globalPos) const override;
    void dragMoved(const DateTimeRange& dragged, const QPointF& globalPos) override;
    void dragLeft() override;
    void dropped(const DateTimeRange& dragged, const QPointF& globalPos) override;

    const std::optional<DateTime>& hoverStart() const { return hoverStart_; }
    const std::optional<DateTime>& dragStart() const { return dragStart_; }
    bool dragBlocked() const { return dragBlocked_; }
    // The bubble's text now; empty when none shows.
    QString currentLabel() const;
    // The backgrounds as computed (and how often they were computed).
    const std::vector<finder_calendar::BackgroundBlock>& blocks();
    int backgroundComputations() const { return computations_; }
    const finder_calendar::FinderColumn& rules();

    // The column's events as this detector sees them (store, filter).
    static QList<finder_calendar::PreviewEvent> filtered(const QList<finder_calendar::PreviewEvent>& events,
                                                        const std::function<bool(const finder_calendar::PreviewEvent&)>& filter);

private:
    struct PaintedBlock {
        QColor color;
        QPainterPath path;
        QRectF bounds;
    };
    struct Cache {
        finder_calendar::FinderColumn rules;
        std::vector<finder_calendar::BackgroundBlock> blocks;
        std::vector<PaintedBlock> paths;
    };
    Cache& cache();
    void invalidate();
    finder_calendar::ColouredTime neighbour(int side) const;
    const std::optional<DateTime>& ghostAt() const { return dragStart_ ? dragStart_ : hoverStart_; }
    QRectF ghostRect(const DateTime& at) const;
    // Repaints where the ghost was and where it is now, not the whole column.
    void repaintGhost(const std::optional<DateTime>& before);
    const QImage& hoverGhost(bool blocked, qreal pixelRatio);
    void syncBubble();
    std::optional<DateTime> timeAt(const QPointF& columnPos) const;
    QColor therapistColor() const;

    Inputs inputs_;
    QPointer<QWidget> column_;
    std::optional<Cache> cache_;
    int computations_ = 0;
    std::vector<Subscription> listening_;
    std::optional<DateTime> hoverStart_;
    std::optional<DateTime> dragStart_;
    std::optional<DateTimeRange> dragRange_;
    bool dragBlocked_ = false;
    // Whether the hovered slot is hard-blocked, decided with its label.
    bool hoverBlocked_ = false;
    QString shownLabel_;
    // The hover ghost drawn once per look (free, blocked) and only blitted on a hover step: filling its
    // rounded shapes anew each step cost more than the column's backgrounds.
    QImage ghostImages_[2];
};

// The painted shapes of a block: its rectangle with the chosen corners rounded, and the concave fillets.
QPainterPath finderBlockPath(const finder_calendar::BackgroundBlock& block, double left, double width);
