#pragma once

// The sidebar's month: back and next page the grid, the month title picks a month with the date picker,
// weekday titles over day circles (today in the primary colour, a ring around the selected date, days of
// the neighbouring months faded); a tapped day is jumped to.

#include <functional>

#include <QWidget>

#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class MonthGridCalendar;
class QPainter;
class QPushButton;
struct MonthGridCell;

struct MiniCalendarOptions {
    DateTime selectedDate;
    std::function<void(const DateTime&)> onJumpToDate;
    int height = 280;
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
};

class MiniCalendar final : public QWidget {
    Q_OBJECT
public:
    explicit MiniCalendar(MiniCalendarOptions options, QWidget* parent = nullptr);

    void setSelectedDate(const DateTime& date);
    MonthGridCalendar* grid() const { return grid_; }
    QString monthTitle() const;

    // A day cell (DayCircleMini): `alpha` 255 in the shown month, 128 outside it.
    static void paintDayCircle(QPainter& painter, const QRectF& cell, const MonthGridCell& day, bool selected);

private:
    void pickMonth();
    void refreshTitle();

    MiniCalendarOptions options_;
    MonthGridCalendar* grid_ = nullptr;
    QPushButton* title_ = nullptr;
};
