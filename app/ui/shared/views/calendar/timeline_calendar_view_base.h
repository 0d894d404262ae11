#pragma once

// The paged day-column timeline shared by the calendar's day and week views and the planner's preview:
// pages of consecutive days beside a time gutter, a header band with one cell widget per day, hour and
// half-hour lines, a live time line, and one light column widget per visible day that paints its own events.
//
// Decided: every page shares one vertical offset, so paging keeps the hours in view; only the shown page
// (and, while sliding, the one it comes from) has widgets. Columns come from the typed subclass
// (TimelineCalendarView<P>), so this part knows nothing of events and stays out of the headers that
// include it. "Now" and the live line's 30 s timer go through the Clock and Scheduler.

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "app/ui/shared/views/calendar/timeline_pages.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class QScrollBar;
class TimelinePage;

struct TimelineCalendarViewConfig {
    int daysPerPage = 7;
    bool showWeekends = true;
    bool showDayDividers = false;
    DateTime initialDate;
    DateTime minDate;
    std::optional<DateTime> maxDate; // initialDate + 5 years when none
    int startHour = 7;
    int endHour = 19;
    double heightPerMinute = 1;
    double timeColumnWidth = 73;
    double headerHeight = 104;
    // Its presence switches the header to fixed-width cells with a corner above the gutter.
    std::function<QWidget*(const DateTime& firstDate)> cornerBuilder;
    std::function<QWidget*(const DateTime& date)> dayHeaderBuilder;
    // A label beside hour h (startHour < h < endHour); the rectangle is the gutter's strip at the hour.
    std::function<void(QPainter&, const QRectF&, const DateTime& hour)> paintHourLabel;
    std::function<void(const DateTime& firstDate)> onPageChanged;
    int animationMilliseconds = 300;
    bool scrollable = true; // the planner and the waitlist preview fix both directions
    bool showLiveTime = true;
    std::optional<QColor> liveTimeColor; // the theme's primary when none
    QColor halfHourLineColor; // the outline-variant colour, lightened, when not valid
    double headerRadius = 0;
    const Clock* clock = nullptr;         // the system clock when none
    Scheduler* scheduler = nullptr;       // the system scheduler when none
};

// One day's column inside a page; the typed view makes them.
class TimelineDayColumnBase : public QWidget {
    Q_OBJECT
public:
    TimelineDayColumnBase(const DateTime& date, QWidget* parent) : QWidget(parent), date_(date) {}
    const DateTime& date() const { return date_; }
    // Paint events so far (a change of one day repaints that column only).
    int paintCount() const { return paintCount_; }

    // While set, paints are copies for the header band's frosted backdrop and not counted.
    static inline bool backdropPainting = false;

protected:
    void countPaint()
    {
        if (!backdropPainting)
            ++paintCount_;
    }

private:
    DateTime date_;
    int paintCount_ = 0;
};

class TimelineCalendarViewBase : public QWidget {
    Q_OBJECT
public:
    explicit TimelineCalendarViewBase(TimelineCalendarViewConfig config, QWidget* parent = nullptr);
    ~TimelineCalendarViewBase() override;

    const TimelineCalendarViewConfig& config() const { return config_; }
    // A new configuration: the page stays unless the reachable range moved; then the view jumps (after the
    // next turn of the event loop) to the current date clamped into it.
    void setConfig(TimelineCalendarViewConfig config);

    // Slides to the page of `date`; nothing while the view was never shown.
    void animateToDate(const DateTime& date);
    const TimelinePages& pages() const { return pages_; }
    int currentPage() const { return page_; }
    const DateTime& currentDate() const { return currentDate_; }
    QList<DateTime> visibleDates() const;

    double verticalOffset() const { return offset_; }
    double maxVerticalOffset() const;
    void setVerticalOffset(double offset);
    double totalHeight() const;
    double dayWidth() const;

    // The column widgets of the shown page, in date order.
    QList<TimelineDayColumnBase*> dayColumns() const;
    // The live line's y, or nothing when it is not drawn.
    std::optional<double> liveLineY() const;
    // Hour labels drawn on the shown page.
    QList<int> labelledHours() const;
    // The strip continuing the day lines into the header band (none without dividers or with one day).
    QWidget* dayDividerStrip() const;
    // The vertical scrollbar beside the rightmost day, shown while the day is taller than the view.
    QScrollBar* verticalScrollBar() const { return scrollBar_; }
    bool sliding() const { return slide_.isRunning(); }
    // Builds every header cell of the shown page again (what it shows changed outside the day's events).
    void rebuildDayHeaders();

signals:
    void verticalOffsetChanged(double offset);

protected:
    virtual TimelineDayColumnBase* createDayColumn(const DateTime& date, QWidget* parent) = 0;
    // The notifier that rebuilds a day's header cell; none keeps the cell as built.
    virtual ChangeNotifier* dayListenable(const DateTime&) { return nullptr; }
    // Called by the typed view once it can make columns.
    void buildInitialPage();

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TimelinePage;
    void showPage(int page, bool animate);
    void layoutPages();
    DateTime now() const;
    void tickLiveTime();
    void updateScrollBar();

    TimelineCalendarViewConfig config_;
    TimelinePages pages_;
    int page_ = 0;
    DateTime currentDate_;
    double offset_ = 0;
    bool everShown_ = false;
    QPointer<TimelinePage> pageWidget_;
    QPointer<TimelinePage> leavingPage_;
    TimedTransition slide_;
    double slideProgress_ = 1; // 0 → 1 while the new page slides in
    QScrollBar* scrollBar_ = nullptr;
    bool syncingScrollBar_ = false;
    double slideDirection_ = 1;
    Subscription liveTimer_;
    Subscription pendingJump_;
    int liveMinute_ = -1;
};
