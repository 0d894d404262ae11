#pragma once

// The head of one day in the calendar's day and week views: weekday, day circle, and below either the
// count of past appointments still without a status or the first line of the day note; its menu offers the
// day note, marking all appointments as completed and printing the day plan. The menu opens on hover and
// closes 50 ms after the pointer left head and menu, unless a tap opened it.

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class QLabel;
class QMenu;

namespace day_head {

// "Es gibt 1 Termin, der …" / "Es gibt 3 Termine, die …".
QString pendingTooltip(int count);
// The note's first line, + " …" when it has more; empty for a blank note.
QString noteLine(const QString& note);

} // namespace day_head

struct DayHeadOptions {
    DateTime date;
    bool selected = false;
    QString note;
    int pendingCount = 0; // past planned appointments without a status
    std::function<void()> onNote;
    std::function<void()> onMarkAllCompleted; // none: the day has no planned appointments
    std::function<void()> onPrint;
    std::function<void(const DateTime&)> onJumpToDate;
    bool narrow = false;
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
};

// The day of month in a circle: filled for today, ringed when selected.
class DayCircle : public QWidget {
    Q_OBJECT
public:
    DayCircle(const DateTime& date, bool selected, bool today, bool narrow, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DateTime date_;
    bool selected_;
    bool today_;
    bool narrow_;
};

class DayHead : public QWidget {
    Q_OBJECT
public:
    explicit DayHead(DayHeadOptions options, QWidget* parent = nullptr);
    ~DayHead() override;

    QMenu* menu() const { return menu_; }
    bool isSelected() const { return options_.selected; }
    bool menuOpen() const;
    QString pendingText() const;
    QString noteText() const;
    QString infoToolTip() const;
    QStringList menuItems() const;
    // Closes an open menu.
    void deactivate();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openMenu(bool byTap);
    // The note's line shortened to the head's width, the whole note in the tooltip.
    void fitNoteLine();
    void closeMenu();
    void scheduleClose();
    bool pointerOverHeadOrMenu() const;

    DayHeadOptions options_;
    QMenu* menu_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* badge_ = nullptr;
    QString noteLine_;
    bool openedByTap_ = false;
    Subscription closeTimer_;
};

// The day view's column title: the day's head (its caller marks it selected on today) over three divider
// lines.
QWidget* makeDayTitle(QWidget* head, QWidget* parent = nullptr);

// The day view's hour label: "HH:mm", or the hour alone on very narrow screens.
class TimeLineElement {
public:
    static QString text(const DateTime& hour, double screenWidth);
    // The hour alone on narrow screens and in gutters too narrow for "HH:mm".
    static bool shortForm(double screenWidth, double gutterWidth);
    static void paint(QPainter& painter, const QRectF& rect, const DateTime& hour, double screenWidth);
};
