#pragma once

// The timeline over a TimelineEventStore<P>: each visible day's column listens to its day only, lays out the
// day's events with the caller's layout function and paints the background and every placed event through
// the caller's painters. Events are painted, never widgets: a week of 300 appointments has as many widgets
// as a week of three.

#include <functional>
#include <memory>

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/data/services/calendar/timeline_event_store.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"
#include "app/ui/shared/views/calendar/timeline_layout.h"

template<class P>
struct TimelineEventHooks {
    using Event = TimelineEvent<P>;
    using Placed = PositionedTimelineEvent<P>;

    // Places a day's events in a column of the given width and height.
    std::function<QList<Placed>(const QList<Event>& events, double width, double height)> layoutEvents;
    std::function<void(QPainter&, const QRectF& column, const DateTime& day)> paintDayBackground;
    std::function<void(QPainter&, const QRectF& tile, const DateTime& day, const Event&)> paintEvent;
    // Over the day's tiles (what must not hide under them).
    std::function<void(QPainter&, const QRectF& column, const DateTime& day)> paintDayForeground;
    // Pointer input over a tile (press, move, release, double click), in the column's coordinates; true
    // when taken.
    std::function<bool(QMouseEvent*, const QRectF& tile, const DateTime& day, const Event&)> eventInput;
    // Pointer input elsewhere in the column (the slot layer).
    std::function<bool(QMouseEvent*, const DateTime& day)> backgroundInput;
    // The cursor over the column outside the tiles; none: the default one.
    std::function<std::optional<Qt::CursorShape>(const QPointF& at, const DateTime& day)> backgroundCursor;
    // The pointer left the column, or moved from its background onto a tile.
    std::function<void(const DateTime& day)> backgroundLeft;
    std::function<QString(const QPointF& at, const QRectF& tile, const DateTime& day, const Event&)> toolTip;
    std::function<std::optional<Qt::CursorShape>(const QPointF& at, const QRectF& tile, const Event&)> cursor;
};

template<class P>
class TimelineDayColumn final : public TimelineDayColumnBase {
public:
    using Event = TimelineEvent<P>;
    using Placed = PositionedTimelineEvent<P>;

    TimelineDayColumn(const DateTime& date, TimelineEventStore<P>& store, const TimelineEventHooks<P>& hooks, QWidget* parent)
        : TimelineDayColumnBase(date, parent), store_(store), hooks_(hooks)
    {
        setMouseTracking(true);
        subscription_ = store_.listenableForDay(date).addListener([this] {
            dirty_ = true;
            update();
        });
    }

    // The day's events as placed for the column's current size.
    const QList<Placed>& placed()
    {
        if (dirty_ || laidOutSize_ != size()) {
            placed_ = hooks_.layoutEvents ? hooks_.layoutEvents(store_.eventsOnDay(date()), width(), height()) : QList<Placed>{};
            laidOutSize_ = size();
            dirty_ = false;
        }
        return placed_;
    }

    QRectF tileRect(const Placed& p) const { return QRectF(p.left, p.top, width() - p.left - p.right, p.height); }

    // The topmost placed event at a point of the column.
    const Placed* eventAt(const QPointF& at)
    {
        const QList<Placed>& list = placed();
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (tileRect(list[i]).contains(at))
                return &list[i];
        }
        return nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        countPaint();
        QPainter painter(this);
        if (hooks_.paintDayBackground)
            hooks_.paintDayBackground(painter, QRectF(rect()), date());
        if (!hooks_.paintEvent)
            return;
        for (const Placed& p : placed())
            hooks_.paintEvent(painter, tileRect(p), date(), p.event);
        if (hooks_.paintDayForeground)
            hooks_.paintDayForeground(painter, QRectF(rect()), date());
    }

    void mousePressEvent(QMouseEvent* event) override { route(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { route(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { route(event); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const Placed* hit = eventAt(event->position());
        std::optional<Qt::CursorShape> shape;
        if (hit && hooks_.cursor)
            shape = hooks_.cursor(event->position(), tileRect(*hit), hit->event);
        if (hit && !backgroundGrab_ && hooks_.backgroundLeft)
            hooks_.backgroundLeft(date());
        route(event);
        if ((!hit || backgroundGrab_) && hooks_.backgroundCursor)
            shape = hooks_.backgroundCursor(event->position(), date());
        if (shape)
            setCursor(*shape);
        else
            unsetCursor();
    }

    void leaveEvent(QEvent* event) override
    {
        if (hooks_.backgroundLeft)
            hooks_.backgroundLeft(date());
        TimelineDayColumnBase::leaveEvent(event);
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && hooks_.toolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const Placed* hit = eventAt(help->pos());
            const QString text = hit ? hooks_.toolTip(help->pos(), tileRect(*hit), date(), hit->event) : QString();
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return TimelineDayColumnBase::event(e);
    }

private:
    void route(QMouseEvent* event)
    {
        // A press the background took keeps the pointer until its release, over tiles too (a drag-create).
        if (backgroundGrab_ && hooks_.backgroundInput
            && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
            if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
                backgroundGrab_ = false;
            event->setAccepted(hooks_.backgroundInput(event, date()));
            return;
        }
        // Likewise a tile that took the press (a resize or a drag leaves the tile under the pointer).
        if (tileGrab_ && hooks_.eventInput
            && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
            const Placed grabbed = *tileGrab_;
            if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
                tileGrab_.reset();
            event->setAccepted(hooks_.eventInput(event, tileRect(grabbed), date(), grabbed.event));
            return;
        }
        const Placed* hit = eventAt(event->position());
        bool taken = false;
        if (hit && hooks_.eventInput) {
            taken = hooks_.eventInput(event, tileRect(*hit), date(), hit->event);
            if (taken && event->type() == QEvent::MouseButtonPress)
                tileGrab_ = *hit;
        }
        if (!taken && !hit && hooks_.backgroundInput) {
            taken = hooks_.backgroundInput(event, date());
            if (taken && event->type() == QEvent::MouseButtonPress)
                backgroundGrab_ = true;
        }
        event->setAccepted(taken);
    }

    TimelineEventStore<P>& store_;
    const TimelineEventHooks<P>& hooks_;
    Subscription subscription_;
    QList<Placed> placed_;
    QSize laidOutSize_;
    bool dirty_ = true;
    bool backgroundGrab_ = false;
    std::optional<Placed> tileGrab_;
};

template<class P>
class TimelineCalendarView final : public TimelineCalendarViewBase {
public:
    TimelineCalendarView(TimelineCalendarViewConfig config, TimelineEventStore<P>& store, TimelineEventHooks<P> hooks,
                         QWidget* parent = nullptr)
        : TimelineCalendarViewBase(std::move(config), parent), store_(store), hooks_(std::move(hooks))
    {
        buildInitialPage();
    }

    TimelineEventStore<P>& store() { return store_; }
    const TimelineEventHooks<P>& hooks() const { return hooks_; }

protected:
    TimelineDayColumnBase* createDayColumn(const DateTime& date, QWidget* parent) override
    {
        return new TimelineDayColumn<P>(date, store_, hooks_, parent);
    }
    ChangeNotifier* dayListenable(const DateTime& date) override { return &store_.listenableForDay(date); }

private:
    TimelineEventStore<P>& store_;
    TimelineEventHooks<P> hooks_;
};
