/*
 * Shows one month page at a time and slides between pages. Every page change goes through
 * goToPage, which sets the target page at once and lets the transition drive `slide_` from 0 to 1
 * while paintEvent draws both pages. Painting and clicks rebuild the grid from the current month,
 * so no cells are stored.
 */
#include "app/ui/shared/views/calendar/month_grid_calendar.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/ui/shared/views/calendar/slide_curve.h"

// `options` is moved from first, so the later members and the body must read `options_`. This
// relies on `options_` being declared before them.
MonthGridCalendar::MonthGridCalendar(MonthGridCalendarOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), pages_(options_.initialMonth),
      slideTransition_(options_.scheduler ? *options_.scheduler : Scheduler::system())
{
    // Equal pages mean nothing slides at first, and onMonthChanged is not called for the initial
    // month.
    page_ = fromPage_ = pages_.pageIndexFor(options_.initialMonth);
    setMinimumSize(140, 140);
}

MonthGridCalendar::~MonthGridCalendar() = default;

void MonthGridCalendar::animateToMonth(const DateTime& date)
{
    goToPage(pages_.pageIndexFor(date));
}

void MonthGridCalendar::nextPage()
{
    goToPage(std::min(page_ + 1, MonthGridPages::pageCount - 1));
}

void MonthGridCalendar::previousPage()
{
    goToPage(std::max(page_ - 1, 0));
}

void MonthGridCalendar::goToPage(int page)
{
    // Also catches next and previous at either end, where the clamped page equals the current one.
    if (page == page_)
        return;
    fromPage_ = page_;
    page_ = page;
    // Must be reset before the repaint: at 1, paintEvent would show the new page at rest for a
    // moment.
    slide_ = 0;
    slideTransition_.start(0, 1, std::chrono::milliseconds(300), calendarSlideCurve(), [this](qreal value) {
        slide_ = value;
        update();
    });
    update();
    // Called as the slide starts, with currentMonth() already giving the new month.
    if (options_.onMonthChanged)
        options_.onMonthChanged(pages_.monthForPage(page_));
}

QList<QList<QRectF>> MonthGridCalendar::cellRects() const
{
    const auto grid = MonthGridPages::monthGrid(currentMonth(), options_.showWeekends, DateTime::now(options_.clock ? *options_.clock : Clock::system()));
    QList<QList<QRectF>> rects;
    if (grid.isEmpty())
        return rects;
    const double top = options_.headerHeight;
    // The rows share the height below the header: 324 high with a header of 24 and 6 rows gives 50
    // each.
    const double rowHeight = (height() - top) / grid.size();
    for (int r = 0; r < grid.size(); ++r) {
        QList<QRectF> row;
        const double cellWidth = double(width()) / grid[r].size();
        for (int c = 0; c < grid[r].size(); ++c)
            row.append(QRectF(c * cellWidth, top + r * rowHeight, cellWidth, rowHeight));
        rects.append(row);
    }
    return rects;
}

// Uses the same cell geometry as cellRects; change both together, or clicks will miss the painted
// days.
void MonthGridCalendar::paintPage(QPainter& painter, int page, double dx) const
{
    const DateTime today = DateTime::now(options_.clock ? *options_.clock : Clock::system());
    const auto grid = MonthGridPages::monthGrid(pages_.monthForPage(page), options_.showWeekends, today);
    const int columns = options_.showWeekends ? 7 : 5;
    const double cellWidth = double(width()) / columns;
    painter.save();
    painter.translate(dx, 0);
    if (options_.paintWeekdayHeader) {
        for (int c = 0; c < columns; ++c)
            options_.paintWeekdayHeader(painter, QRectF(c * cellWidth, 0, cellWidth, options_.headerHeight), c);
    }
    const double rowHeight = grid.isEmpty() ? 0 : (height() - options_.headerHeight) / grid.size();
    for (int r = 0; r < grid.size(); ++r) {
        for (int c = 0; c < grid[r].size(); ++c) {
            const QRectF rect(c * cellWidth, options_.headerHeight + r * rowHeight, cellWidth, rowHeight);
            if (options_.paintDayCell)
                options_.paintDayCell(painter, rect, grid[r][c]);
        }
    }
    painter.restore();
}

void MonthGridCalendar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    if (slide_ >= 1 || fromPage_ == page_) {
        paintPage(painter, page_, 0);
        return;
    }
    const double direction = page_ > fromPage_ ? 1 : -1;
    // At width 300 and slide 0.25 going forward, the old page sits at -75 and the new one at 225;
    // going back, at 75 and -225.
    const double shift = slide_ * width() * direction;
    paintPage(painter, fromPage_, -shift);
    paintPage(painter, page_, direction * width() - shift);
}

void MonthGridCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !options_.onDayTapped)
        return;
    const auto rects = cellRects();
    // Built from the same month and weekend setting as the rectangles, so the indices match.
    // During a slide, clicks already refer to the target page.
    const auto grid = MonthGridPages::monthGrid(currentMonth(), options_.showWeekends, DateTime::now(options_.clock ? *options_.clock : Clock::system()));
    for (int r = 0; r < rects.size(); ++r) {
        for (int c = 0; c < rects[r].size(); ++c) {
            if (rects[r][c].contains(event->position())) {
                options_.onDayTapped(grid[r][c].date);
                // QRectF::contains includes the edges, so a point on a shared edge lies in two
                // cells; returning here reports only the first.
                return;
            }
        }
    }
}
