/*
 * Draws a grid of weekdays by hours in which stronger cells mean more booked minutes, and names
 * the cell under the pointer in a tooltip. The data is set once in the constructor. Painting and
 * tooltip lookup both use cellRect, so the hint matches the cell that is seen.
 */
#include "app/ui/office/screens/statistics/peak_hours_heatmap.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLabelWidth = 44;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 25; // a 22-high cell with 1.5 around it

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Hour 9 gives "09-10 Uhr". The weekday index starts at 0 for Monday; value() yields an empty name
// outside the list instead of failing.
QString peakHoursHint(int weekdayIndex, int hour, int count, qint64 minutes)
{
    static const QStringList days{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                                  u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};
    const QString head = days.value(weekdayIndex) + u", "_s + twoDigits(hour) + u'-' + twoDigits(hour + 1) + u" Uhr"_s;
    if (count <= 0)
        return head + u": keine Termine"_s;
    return head + u'\n' + (count == 1 ? u"1 Termin"_s : QString::number(count) + u" Termine"_s) + u", "_s
           + QString::number(minutes) + u" Minuten belegt"_s;
}

PeakHoursHeatmap::PeakHoursHeatmap(PeakHoursData data, QWidget* parent) : QWidget(parent), data_(std::move(data))
{
    setMouseTracking(true);
    // Each hour has a fixed height: hours 8 to 18 need 20 + 8 + 10 * 25 = 278 pixels. Less would
    // cut off the last rows.
    setMinimumHeight(sizeHint().height());
}

QSize PeakHoursHeatmap::sizeHint() const
{
    return {400, kHeaderHeight + 8 + (data_.endHour - data_.startHour) * kRowHeight};
}

// Runs from 0.06 for an empty cell, which stays faintly visible, to 0.90 at the maximum. With a
// maximum of 300, 150 minutes give 0.06 + 0.42 = 0.48.
double PeakHoursHeatmap::cellOpacity(int day, int hour) const
{
    if (data_.maxMinutes <= 0)
        return 0.06;
    const qint64 minutes = data_.minutes.at(std::size_t(day)).at(std::size_t(hour - data_.startHour));
    return 0.06 + double(minutes) / double(data_.maxMinutes) * 0.84;
}

// Takes the row counted from startHour, whereas cellOpacity takes the hour itself. Using max()
// avoids dividing by zero when there are no days.
QRectF PeakHoursHeatmap::cellRect(int day, int hourRow) const
{
    const double columnWidth = double(width() - kLabelWidth) / std::max(data_.dayCount, 1);
    return QRectF(kLabelWidth + day * columnWidth, kHeaderHeight + 8 + hourRow * kRowHeight, columnWidth, kRowHeight)
        .adjusted(1.5, 1.5, -1.5, -1.5);
}

void PeakHoursHeatmap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    static const QStringList shortDays{u"Mo"_s, u"Di"_s, u"Mi"_s, u"Do"_s, u"Fr"_s, u"Sa"_s, u"So"_s};
    const QColor text = ThemeHelpers::onSecondary();
    painter.setFont(ThemeHelpers::bodySmall().font);
    // Must stay the same formula as in cellRect, or the weekday names drift away from their
    // columns.
    const double columnWidth = double(width() - kLabelWidth) / std::max(data_.dayCount, 1);
    painter.setPen(text);
    for (int day = 0; day < data_.dayCount; ++day)
        painter.drawText(QRectF(kLabelWidth + day * columnWidth, 0, columnWidth, kHeaderHeight), Qt::AlignCenter,
                         shortDays.value(day));
    for (int hour = data_.startHour; hour < data_.endHour; ++hour) {
        const int row = hour - data_.startHour;
        // Set again for each row, because the cells of the row before switched the pen off.
        painter.setPen(text);
        painter.drawText(QRectF(0, kHeaderHeight + 8 + row * kRowHeight, kLabelWidth, kRowHeight), Qt::AlignVCenter,
                         twoDigits(hour) + u" Uhr"_s);
        painter.setPen(Qt::NoPen);
        for (int day = 0; day < data_.dayCount; ++day) {
            QColor fill = ThemeHelpers::onPrimary();
            fill.setAlphaF(float(cellOpacity(day, hour)));
            painter.setBrush(fill);
            painter.drawRoundedRect(cellRect(day, row), 5, 5);
        }
    }
}

// Finds the cell by testing each rectangle. In the gaps, the header or the hour labels none
// matches, so an open hint is hidden; the event counts as handled either way.
bool PeakHoursHeatmap::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        for (int hour = data_.startHour; hour < data_.endHour; ++hour) {
            for (int day = 0; day < data_.dayCount; ++day) {
                if (cellRect(day, hour - data_.startHour).contains(at)) {
                    const std::size_t d = std::size_t(day);
                    const std::size_t h = std::size_t(hour - data_.startHour);
                    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                       peakHoursHint(day, hour, data_.counts.at(d).at(h), data_.minutes.at(d).at(h)), this);
                    return true;
                }
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
