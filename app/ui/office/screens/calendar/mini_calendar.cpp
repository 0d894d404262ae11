/*
 * Shows a month grid under a header with paging buttons and a clickable month title. The grid
 * holds the displayed month, and the title is read back from it whenever it changes. The selected
 * date is held in options_ and changes only through setSelectedDate: tapping a day or picking a
 * date just reports it through onJumpToDate, so the owner must pass it back for the ring to move.
 */
#include "app/ui/office/screens/calendar/mini_calendar.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/month_grid_calendar.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kCircle = 40;

QColor faded(QColor colour, bool inMonth)
{
    colour.setAlpha(inMonth ? 255 : 128);
    return colour;
}

} // namespace

MiniCalendar::MiniCalendar(MiniCalendarOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    // grid_ is created further down; the lambda captures only this and reads the member on click,
    // so the header can be built first.
    header->addWidget(new ButtonIconBack([this] { grid_->previousPage(); }));
    title_ = new QPushButton;
    title_->setFlat(true);
    title_->setCursor(Qt::PointingHandCursor);
    ThemeHelpers::titleMedium().withColor(ThemeHelpers::onSecondary()).applyTo(*title_);
    connect(title_, &QPushButton::clicked, this, [this] { pickMonth(); });
    header->addWidget(title_, 1);
    header->addWidget(new ButtonIconNext([this] { grid_->nextPage(); }));
    column->addLayout(header);

    MonthGridCalendarOptions grid;
    grid.initialMonth = options_.selectedDate;
    grid.clock = options_.clock;
    grid.scheduler = options_.scheduler;
    grid.paintWeekdayHeader = [](QPainter& p, const QRectF& r, int weekday) {
        p.setFont(ThemeHelpers::bodySmall().font);
        p.setPen(ThemeHelpers::onSecondary());
        p.drawText(r, Qt::AlignCenter, weekdayShortName(QLocale(QLocale::German, QLocale::Germany), weekday));
    };
    // Reads options_.selectedDate at each paint, so a new selection needs only a repaint. Year,
    // month and day are compared because the selected date may carry a time.
    grid.paintDayCell = [this](QPainter& p, const QRectF& r, const MonthGridCell& cell) {
        const DateTime selected = options_.selectedDate;
        const bool isSelected = cell.date.year() == selected.year() && cell.date.month() == selected.month()
                             && cell.date.day() == selected.day();
        paintDayCircle(p, r, cell, isSelected);
    };
    grid.onMonthChanged = [this](const DateTime&) { refreshTitle(); };
    grid.onDayTapped = [this](const DateTime& date) {
        if (options_.onJumpToDate)
            options_.onJumpToDate(date);
    };
    grid_ = new MonthGridCalendar(std::move(grid));
    // Sets 40 px of the total height aside for the header, but keeps at least 120 for the grid:
    // 300 gives 260, while 150 gives 120 rather than 110.
    grid_->setFixedHeight(std::max(120, options_.height - 40));
    column->addWidget(grid_);
    // Has to follow the creation of grid_, from which the title takes its month.
    refreshTitle();
}

void MiniCalendar::setSelectedDate(const DateTime& date)
{
    if (date.isAtSameMomentAs(options_.selectedDate))
        return;
    options_.selectedDate = date;
    // The month follows the selected date.
    const DateTime shown = grid_->currentMonth();
    if (shown.year() != date.year() || shown.month() != date.month())
        grid_->animateToMonth(date);
    // A change within the shown month starts no animation, so the ring moves only because of this
    // repaint.
    grid_->update();
}

QString MiniCalendar::monthTitle() const
{
    return DateTimeFormatting::formattedMonthAndYear(grid_->currentMonth());
}

void MiniCalendar::refreshTitle()
{
    title_->setText(monthTitle());
}

void MiniCalendar::pickMonth()
{
    const QDate initial = grid_->currentMonth().toQDate();
    QPointer<MiniCalendar> self(this);
    // The guarded pointer and the date are parameters, not captures: parameters live in the
    // coroutine frame, whereas captures would die with the temporary lambda while the picker is
    // still open.
    detach([](QPointer<MiniCalendar> self, QDate initial) -> QCoro::Task<void> {
        const std::optional<QDate> picked = co_await showThemedDatePicker(self, initial);
        // The widget may have been destroyed while the picker was open, which leaves self null, so
        // it is checked before any member is touched.
        if (!self || !picked)
            co_return;
        const DateTime date = DateTime::local(picked->year(), picked->month(), picked->day());
        self->grid_->animateToMonth(date);
        // Reports the exact day picked, not just its month.
        if (self->options_.onJumpToDate)
            self->options_.onJumpToDate(date);
    }(self, initial));
}

void MiniCalendar::paintDayCircle(QPainter& p, const QRectF& cell, const MonthGridCell& day, bool selected)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The circle fits the smallest of 40 px, cell width and cell height, less 4 px: a 50 × 36 cell
    // gives a diameter of 32.
    const double size = std::min({kCircle, cell.width(), cell.height()}) - 4;
    const QRectF circle(cell.center().x() - size / 2, cell.center().y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(faded(day.isToday ? ThemeHelpers::primaryColor() : ThemeHelpers::secondaryColor(), day.isInMonth));
    p.drawEllipse(circle);
    // The ring is drawn over the fill instead of replacing it, so a selected day can still be
    // recognised as today.
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(faded(ThemeHelpers::onSecondary(), day.isInMonth), 1.5));
        p.drawEllipse(circle);
    }
    p.setFont(ThemeHelpers::bodySmall().font);
    p.setPen(faded(ThemeHelpers::onSecondary(), day.isInMonth));
    p.drawText(circle, Qt::AlignCenter, QString::number(day.date.day()));
    // Gives the painter back as it came, so pen, brush and antialiasing do not leak into whatever
    // the grid paints next.
    p.restore();
}
