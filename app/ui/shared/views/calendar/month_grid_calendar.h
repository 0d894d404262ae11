#pragma once

// The month picker grid: one month per page (Monday-first weeks), paged only through its own methods, the
// caller painting every day cell and weekday header. Clicks on a cell give its date.

#include <functional>

#include <QWidget>

#include "app/ui/shared/views/calendar/month_grid.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

struct MonthGridCalendarOptions {
    DateTime initialMonth;
    bool showWeekends = true;
    double headerHeight = 24;
    std::function<void(QPainter&, const QRectF&, const MonthGridCell&)> paintDayCell;
    std::function<void(QPainter&, const QRectF&, int weekdayIndex)> paintWeekdayHeader; // 0 = Monday
    std::function<void(const DateTime& firstOfMonth)> onMonthChanged;
    std::function<void(const DateTime& date)> onDayTapped;
    const Clock* clock = nullptr;         // the system clock when none
    Scheduler* scheduler = nullptr;       // the system scheduler when none (the slide's frames)
};

class MonthGridCalendar : public QWidget {
    Q_OBJECT
public:
    explicit MonthGridCalendar(MonthGridCalendarOptions options, QWidget* parent = nullptr);
    ~MonthGridCalendar() override;

    // Slides to the page of the date's month (300 ms), clamped to the reachable months.
    void animateToMonth(const DateTime& date);
    void nextPage();
    void previousPage();

    int currentPage() const { return page_; }
    bool sliding() const { return slideTransition_.isRunning(); }
    DateTime currentMonth() const { return pages_.monthForPage(page_); }
    const MonthGridPages& pages() const { return pages_; }
    // The cell rectangles of the current page, row by row (for tests and hit-testing).
    QList<QList<QRectF>> cellRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void goToPage(int page);
    void paintPage(QPainter& painter, int page, double dx) const;

    MonthGridCalendarOptions options_;
    MonthGridPages pages_;
    int page_ = 0;
    int fromPage_ = 0;
    double slide_ = 1; // 0 → 1 while sliding from fromPage_ to page_
    TimedTransition slideTransition_;
};
