/*
 * Builds the bar, pie and line charts as plain widgets. Each public function starts from the same
 * bare chart, fills it with series, adds the axes if it has any and wraps it in a transparent view
 * of fixed height. Items stand at their index on the x axis, and labels, tooltips and the today
 * marker all rely on that. Axes must be added to the chart before a series attaches to them. The
 * options are read only while building, so whatever a hover handler needs later is copied into it.
 */
#include "app/ui/office/screens/statistics/statistics_charts.h"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QGraphicsLayout>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::Literals::StringLiterals;

namespace statistics_charts {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QChart* bareChart()
{
    auto* chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    // Room above the top grid label, which would otherwise touch the section's subtitle.
    chart->setMargins(QMargins(0, 12, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

QChartView* viewOf(QChart* chart, int height)
{
    auto* view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(u"background: transparent"_s);
    view->setBackgroundBrush(Qt::NoBrush);
    view->setFrameShape(QFrame::NoFrame);
    view->setFixedHeight(height);
    return view;
}

void styleAxis(QAbstractAxis* axis, bool grid)
{
    // Full strength: at 80 % the labels fell below 4.5 : 1 on the lighter statistics cards.
    const QColor text = ThemeHelpers::onPrimary();
    axis->setLabelsColor(text);
    QFont font = ThemeHelpers::bodySmall().font;
    axis->setLabelsFont(font);
    axis->setLineVisible(false);
    axis->setGridLineVisible(grid);
    axis->setGridLineColor(withAlpha(text, 0.15));
}

// A value axis from 0 to the next step above `max`, one labelled grid line per step.
QCategoryAxis* stepAxis(double max, double step, const std::function<QString(double)>& label)
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // At least one step high, so a chart of zeros still has a range. A maximum of 7 with step 2
    // gives a top of 8 and lines at 0, 2, 4, 6 and 8.
    const double top = std::max(step, std::ceil(max / step) * step);
    // The extra half step absorbs rounding errors from adding up fractional steps, which could
    // otherwise drop the top line.
    for (double value = 0; value <= top + step / 2; value += step)
        axis->append(label ? label(value) : QString::number(std::lround(value)), value);
    axis->setRange(0, top);
    axis->setStartValue(0);
    styleAxis(axis, true);
    return axis;
}

} // namespace

QWidget* barChart(const StatisticsBarChartOptions& options)
{
    QChart* chart = bareChart();
    auto* series = new QStackedBarSeries;
    const int count = int(options.bars.size());
    series->setBarWidth(count > 8 ? 0.45 : 0.6);
    double max = 0;
    for (int i = 0; i < count; ++i) {
        const StatisticsBar& bar = options.bars[std::size_t(i)];
        auto* set = new QBarSet(bar.label);
        // Every set needs a value for each position: of three bars, the second one's set holds 0,
        // its value, 0.
        for (int j = 0; j < count; ++j)
            *set << (j == i ? bar.value : 0.0);
        set->setColor(bar.color);
        set->setBorderColor(bar.color);
        // Copied because the handler runs long after the caller's options are gone. The set is
        // also the connection's context, so the handler ends with it.
        const QString tooltip = bar.tooltip;
        QObject::connect(set, &QBarSet::hovered, set, [tooltip](bool status, int) {
            if (status)
                QToolTip::showText(QCursor::pos(), tooltip);
            else
                QToolTip::hideText();
        });
        series->append(set);
        max = std::max(max, bar.value);
    }
    chart->addSeries(series);

    // Bar i stands at x = i. The axis names only the bars whose label is shown: the chart shortens every
    // label to the axis width shared by all of its labels, so hidden ones must not take a share.
    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Half a position of room on both sides keeps the outer bars whole: 11 bars span −0.5 to 10.5.
    // Without bars the range is still one wide.
    xAxis->setRange(-0.5, std::max(0, count - 1) + 0.5);
    xAxis->setStartValue(-0.5);
    for (int i = 0; i < count; ++i) {
        // A list that is not empty must have an entry for every bar, as it is read by the bar's
        // index.
        if (options.labelShown.empty() || options.labelShown[std::size_t(i)])
            xAxis->append(options.bars[std::size_t(i)].label, double(i));
    }
    styleAxis(xAxis, false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    // A step of 0 or less becomes 1; stepAxis divides by it and would never finish its loop with
    // 0.
    QCategoryAxis* yAxis = stepAxis(max, options.axisStep > 0 ? options.axisStep : 1, options.axisLabel);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    return viewOf(chart, options.height);
}

QWidget* pie(const std::vector<StatisticsPieSlice>& slices, int size, int holeRadius)
{
    QChart* chart = bareChart();
    auto* series = new QPieSeries;
    // Titled slices put their titles beside the ring: the view is then as wide as its place and the ring
    // smaller, so the titles have room.
    const bool titled =
        std::any_of(slices.begin(), slices.end(), [](const StatisticsPieSlice& part) { return !part.title.isEmpty(); });
    const double pieSize = titled ? 0.6 : 1.0;
    series->setPieSize(pieSize);
    // Qt measures the hole against the chart, like the pie itself, so the radius shrinks along
    // with a titled pie: 90 in a size of 284 gives 180 / 284 × 0.6, about 0.38. The cap at 90 % of
    // the pie always leaves a ring.
    series->setHoleSize(size > 0 ? std::clamp(double(holeRadius) * 2 / size * pieSize, 0.0, pieSize * 0.9) : 0);
    for (const StatisticsPieSlice& part : slices)
        series->append(part.title, part.value);
    chart->addSeries(series);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        // The slices were appended in the order of the input, so the same index finds the matching
        // colour and title.
        QPieSlice* slice = series->slices().at(qsizetype(i));
        const StatisticsPieSlice& part = slices[i];
        slice->setColor(part.color);
        slice->setBorderColor(Qt::transparent);
        slice->setBorderWidth(2);
        if (!part.title.isEmpty()) {
            slice->setLabelPosition(QPieSlice::LabelOutside);
            slice->setLabelArmLengthFactor(0.08);
            slice->setLabelColor(ThemeHelpers::onPrimary());
            slice->setLabelFont(ThemeHelpers::bodySmall().font);
            slice->setLabelVisible(true);
        }
    }
    QChartView* view = viewOf(chart, size);
    // Untitled pies stay square; titled ones may grow in width to hold their labels.
    if (!titled)
        view->setFixedWidth(size);
    return view;
}

QWidget* utilizationLine(const StatisticsLineChartOptions& options)
{
    QChart* chart = bareChart();
    const QColor line = ThemeHelpers::onPrimary();
    // The same points go in twice: the area takes one series as its upper edge, while the other
    // draws the visible line and reacts to the mouse.
    auto* upper = new QLineSeries;
    auto* shown = new QLineSeries;
    for (std::size_t i = 0; i < options.points.size(); ++i) {
        upper->append(double(i), options.points[i].value);
        shown->append(double(i), options.points[i].value);
    }
    auto* area = new QAreaSeries(upper);
    area->setColor(withAlpha(line, 0.12));
    area->setBorderColor(Qt::transparent);
    chart->addSeries(area);
    QPen pen(line);
    pen.setWidthF(3);
    shown->setPen(pen);
    std::vector<QString> tooltips;
    for (const StatisticsLinePoint& point : options.points)
        tooltips.push_back(point.tooltip);
    QObject::connect(shown, &QLineSeries::hovered, shown, [tooltips](const QPointF& at, bool state) {
        // Hovering reports a place on the line, not a point. Rounding x picks the nearest point,
        // so 2.4 shows the tooltip of point 2.
        const long index = std::lround(at.x());
        if (state && index >= 0 && index < long(tooltips.size()))
            QToolTip::showText(QCursor::pos(), tooltips[std::size_t(index)]);
        else
            QToolTip::hideText();
    });
    chart->addSeries(shown);

    // Collects every series that needs the axes; one left out of this list would not follow their
    // scale.
    QList<QAbstractSeries*> all{area, shown};
    if (options.today) {
        auto* marker = new QLineSeries;
        QPen markerPen(withAlpha(line, 0.55));
        markerPen.setWidthF(1.5);
        marker->setPen(markerPen);
        // Two points with the same x make a vertical line over the full height of the axis.
        marker->append(*options.today, 0);
        marker->append(*options.today, options.axisMax);
        chart->addSeries(marker);
        // A scatter point without visible colour exists only to carry the word; it sits at 95 % of
        // the height, just under the top edge.
        auto* label = new QScatterSeries;
        label->setMarkerSize(1);
        label->setColor(Qt::transparent);
        label->setBorderColor(Qt::transparent);
        label->append(*options.today, options.axisMax * 0.95);
        label->setPointLabelsVisible(true);
        label->setPointLabelsFormat(u"Heute"_s);
        label->setPointLabelsColor(line);
        // Without clipping the word can run past the plot area when today is close to the left or
        // right edge.
        label->setPointLabelsClipping(false);
        chart->addSeries(label);
        all << marker << label;
    }

    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Only the shown labels: each label is shortened to its share of the axis width.
    for (std::size_t i = 0; i < options.points.size(); ++i) {
        if (options.points[i].labelShown)
            xAxis->append(options.points[i].label, double(i));
    }
    // Runs from the first point to the last, but is at least 1 wide, since a single point would
    // leave a range of zero.
    xAxis->setRange(0, std::max(1.0, double(options.points.size()) - 1));
    styleAxis(xAxis, false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    // Up to 100 there is a line every 20 %; above that the axis is cut into five, so a top of 130
    // has lines every 26 %.
    QCategoryAxis* yAxis =
        stepAxis(options.axisMax, options.axisMax > 100 ? options.axisMax / 5 : 20,
                 [](double value) { return QString::number(std::lround(value)) + u'%'; });
    // stepAxis may round its top up to a further step; this puts it back to the exact value that
    // the today marker is drawn to.
    yAxis->setRange(0, options.axisMax);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : all) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    return viewOf(chart, options.height);
}

} // namespace statistics_charts
