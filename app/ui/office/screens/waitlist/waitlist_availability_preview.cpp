/*
 * Turns an availability text into timeline events and shows them in one or two fixed week grids.
 * The text is parsed into windows, these fill the event store, and the grids lay out and paint
 * what the store holds through hooks that call back into this widget. The clamped hour window is
 * shared by the events, the grids and the fixed height, so rebuildEvents() has to run before
 * rebuildWeeks(). A change of values redoes only the stages it affects.
 */
#include "app/ui/office/screens/waitlist/waitlist_availability_preview.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/ui/office/screens/waitlist/waitlist_preview_events.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kHeaderHeight = 42;
constexpr double kTimeColumnWidth = 40;
constexpr double kBoxRadius = 4;
constexpr double kBoxMargin = 1;

// "KW 10" above the hours.
class WeekCorner final : public QWidget {
public:
    // QDate::weekNumber() counts ISO weeks, so the days from this Monday to Sunday share the one
    // number taken here.
    explicit WeekCorner(const DateTime& monday) : week_(monday.toQDate().weekNumber()) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(ThemeHelpers::bodySmall().font);
        painter.setPen(ThemeHelpers::onPrimaryContainer());
        painter.drawText(rect(), Qt::AlignCenter, u"KW "_s + QString::number(week_));
    }

private:
    int week_;
};

// Short weekday over the day of the month; today's in the primary colour.
class PreviewDayHead final : public QWidget {
public:
    PreviewDayHead(const DateTime& date, bool today) : date_(date), today_(today) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = ThemeHelpers::onPrimaryContainer();
        painter.setFont(ThemeHelpers::bodySmall().font);
        painter.setPen(text);
        painter.drawText(QRectF(0, 2, width(), height() * 0.42), Qt::AlignCenter,
                         DateTimeFormatting::formattedShortWeekday(date_));
        // The badge takes half the height but at most 20 pixels: at a height of 42 it is 20 wide
        // and starts at 17.64 + 2 = 19.64, just below the weekday.
        const double size = std::min(height() * 0.5, 20.0);
        const QRectF badge(width() / 2.0 - size / 2, height() * 0.42 + 2, size, size);
        if (today_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeHelpers::primaryColor());
            painter.drawEllipse(badge);
        }
        // The circle was drawn without a pen, so the pen must be set again before the number goes
        // on top of it.
        painter.setPen(today_ ? ThemeHelpers::onPrimary() : text);
        painter.drawText(badge, Qt::AlignCenter, DateTimeFormatting::formattedDayOfMonth(date_));
    }

private:
    DateTime date_;
    bool today_;
};

// A week grid inside a white one-pixel border.
class WeekFrame final : public QWidget {
public:
    // Adding the grid to the layout makes it a child of this frame. rebuildWeeks() relies on that:
    // it reaches the frame through the grid's parentWidget(). The one-pixel margin keeps the grid
    // from covering the border.
    explicit WeekFrame(QWidget* grid)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(grid);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(ThemeHelpers::white(), 1));
        // A one-pixel pen is centred on its line, so the half-pixel inset keeps the whole stroke
        // inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

WaitlistAvailabilityPreview::WaitlistAvailabilityPreview(Values values, const Clock& clock, Scheduler& scheduler,
                                                         QWidget* parent)
    : QWidget(parent), values_(std::move(values)), clock_(clock), scheduler_(scheduler)
{
    setObjectName(u"WaitlistAvailabilityPreview"_s);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(kWeekGap);
    rebuildEvents();
    rebuildWeeks();
}

// Members are destroyed before QWidget deletes its children, so left to itself the store would be
// gone while the grids still exist. Deleting the direct children by hand reverses that order.
WaitlistAvailabilityPreview::~WaitlistAvailabilityPreview()
{
    // The grids listen to the store's days: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    weeks_.clear();
    store_.dispose();
}

void WaitlistAvailabilityPreview::setValues(Values values)
{
    // The old values and the old window are kept for the comparisons below, because
    // rebuildEvents() overwrites the window.
    const Values old = values_;
    values_ = std::move(values);
    const int oldStart = startHour_;
    const int oldEnd = endHour_;
    // Taken from the grids that stand, not from the old days, so a need for a second week that
    // arises from the clock alone is noticed too.
    const bool oldTwoWeeks = weeks_.size() == 2;
    if (values_.availabilityText != old.availabilityText || values_.days != old.days || values_.startHour != old.startHour
        || values_.endHour != old.endHour)
        rebuildEvents();
    // The clamped window is compared, not the raw hours: going from 22–24 to 23–24 still gives
    // 22–24, so the events are rebuilt but the grids stay.
    if (startHour_ != oldStart || endHour_ != oldEnd || values_.showWeekends != old.showWeekends
        || needsTwoWeeks() != oldTwoWeeks) {
        rebuildWeeks();
    } else if (values_.color != old.color) {
        // The paint hook asks boxColor() at each paint, so a repaint of the columns is enough for
        // a new colour.
        for (TimelineCalendarViewBase* week : std::as_const(weeks_)) {
            for (TimelineDayColumnBase* column : week->dayColumns())
                column->update();
        }
    }
}

QColor WaitlistAvailabilityPreview::boxColor() const
{
    return values_.color.value_or(ThemeHelpers::primaryColor());
}

bool WaitlistAvailabilityPreview::needsTwoWeeks() const
{
    return waitlistPreviewNeedsTwoWeeks(DateTime::now(clock_), values_.days);
}

void WaitlistAvailabilityPreview::rebuildEvents()
{
    // The start stops at 22 so that start + 2 never exceeds 24; std::clamp needs its lower bound
    // to be no greater than its upper one. Hours 20 to 20 become 20 to 22, and 23 to 24 become 22
    // to 24.
    startHour_ = std::clamp(values_.startHour, 0, 22);
    endHour_ = std::clamp(values_.endHour, startHour_ + 2, 24);
    const AvailabilityService availability(clock_);
    const QList<WaitlistPreviewEvent> windows = waitlistPreviewEvents(
        availability.parseAvailability(values_.availabilityText), DateTime::now(clock_), values_.days, startHour_, endHour_);
    QList<TimelineEvent<int>> events;
    events.reserve(windows.size());
    // Each window is filed under the day it starts on.
    for (const WaitlistPreviewEvent& window : windows)
        events.append({.date = window.start.dateOnly(), .start = window.start, .end = window.end, .title = window.title});
    store_.replaceAll(events);
}

void WaitlistAvailabilityPreview::rebuildWeeks()
{
    // Deleting the frame takes its grid along and drops it from the row's layout. The pointers in
    // weeks_ dangle from here until the list is cleared.
    for (TimelineCalendarViewBase* week : std::as_const(weeks_))
        delete week->parentWidget();
    weeks_.clear();
    const DateTime today = DateTime::now(clock_).toLocal().dateOnly();
    // Monday is weekday 1, so a Wednesday, weekday 3, goes back two days and a Monday stays put.
    const DateTime monday = today.addCalendarDays(1 - today.weekday());
    weeks_.append(buildWeek(monday));
    if (needsTwoWeeks())
        weeks_.append(buildWeek(monday.addCalendarDays(7)));
    for (TimelineCalendarViewBase* week : std::as_const(weeks_))
        row_->addWidget(week->parentWidget(), 1);
    // The grids do not scroll, so the widget must be tall enough for all hours: 8 to 20 is 720
    // minutes, 720 * 0.42 + 50 = 352.4, rounded up to 353.
    setFixedHeight(int(std::ceil((endHour_ - startHour_) * 60 * kHeightPerMinute + 50)));
}

// Returns the grid, not the frame around it. The frame has no parent until rebuildWeeks() puts it
// into the row, so a caller has to place or delete grid->parentWidget().
TimelineCalendarViewBase* WaitlistAvailabilityPreview::buildWeek(const DateTime& monday)
{
    const DateTime today = DateTime::now(clock_).toLocal().dateOnly();
    TimelineCalendarViewConfig config;
    config.daysPerPage = 7;
    config.showWeekends = values_.showWeekends;
    // Equal first, lowest and highest dates pin the grid to this one week.
    config.initialDate = monday;
    config.minDate = monday;
    config.maxDate = monday;
    config.startHour = startHour_;
    config.endHour = endHour_;
    config.heightPerMinute = kHeightPerMinute;
    config.timeColumnWidth = kTimeColumnWidth;
    config.headerHeight = kHeaderHeight;
    config.scrollable = false;
    config.showLiveTime = false;
    config.animationMilliseconds = 0;
    config.clock = &clock_;
    config.scheduler = &scheduler_;
    config.cornerBuilder = [](const DateTime& first) -> QWidget* { return new WeekCorner(first); };
    // Today is captured by value, so the highlighted day is the one at build time and moves only
    // with a rebuild.
    config.dayHeaderBuilder = [today](const DateTime& date) -> QWidget* {
        return new PreviewDayHead(date, date.dateOnly() == today);
    };
    config.paintHourLabel = [](QPainter& painter, const QRectF& strip, const DateTime& hour) {
        painter.save();
        painter.setFont(ThemeHelpers::bodySmall().font);
        painter.setPen(ThemeHelpers::onPrimaryContainer());
        painter.drawText(strip.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                         u"%1"_s.arg(hour.hour(), 2, 10, QLatin1Char('0')));
        painter.restore();
    };

    TimelineEventHooks<int> hooks;
    // Uses the same hours and scale as the config above, so that the boxes line up with the hour
    // rows.
    hooks.layoutEvents = [this](const QList<TimelineEvent<int>>& events, double width, double) {
        return layoutTimelineEvents<int>(
            {.startHour = startHour_, .endHour = endHour_, .heightPerMinute = kHeightPerMinute, .width = width}, events);
    };
    hooks.paintDayBackground = [](QPainter& painter, const QRectF& column, const DateTime&) {
        painter.fillRect(column, ThemeHelpers::withAlpha(ThemeHelpers::grey300(), 90));
    };
    hooks.paintEvent = [this](QPainter& painter, const QRectF& tile, const DateTime&, const TimelineEvent<int>& event) {
        // One pixel is taken off every side, which leaves two between touching boxes; a tile no
        // more than two pixels high or wide has nothing left to paint.
        const QRectF box = tile.adjusted(kBoxMargin, kBoxMargin, -kBoxMargin, -kBoxMargin);
        if (box.width() <= 0 || box.height() <= 0)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = boxColor();
        fill.setAlphaF(0.85f);
        QPainterPath path;
        path.addRoundedRect(box, kBoxRadius, kBoxRadius);
        painter.fillPath(path, fill);
        const QFont font = ThemeHelpers::bodyVerySmall().font;
        // The title is drawn only where a full line fits, and the clip cuts a long one off at the
        // rounded edge. restore() lifts the clip again.
        if (box.height() >= QFontMetricsF(font).height() + 2) {
            painter.setFont(font);
            painter.setPen(ThemeHelpers::white());
            painter.setClipPath(path);
            painter.drawText(box.adjusted(3, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, event.title);
        }
        painter.restore();
    };

    auto* grid = new TimelineCalendarView<int>(std::move(config), store_, std::move(hooks));
    grid->setObjectName(u"waitlist_preview_week"_s);
    new WeekFrame(grid);
    return grid;
}
