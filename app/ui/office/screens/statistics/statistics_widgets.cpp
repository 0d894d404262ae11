/*
 * Builds the small widgets that the statistics tabs have in common: faded colours and themed text,
 * a placeholder for empty charts, the key-figure card and a pie with its legend. The helpers at
 * the top supply colour and text to the widgets below them. A legend row combines a painted dot
 * with a label, and finished rows are handed to the pie widget, which arranges them beside or
 * below the chart. Widgets are created without a parent and get their owner when a layout takes
 * them in.
 */
#include "app/ui/office/screens/statistics/statistics_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class Dot final : public QWidget {
public:
    explicit Dot(const QColor& color) : color_(color) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without an outline the circle fills exactly the widget's square; a pen would draw along
        // its edge and be cut off on some sides.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

} // namespace

// Sets the alpha and does not multiply it: a colour already at 0.5 comes back at 0.8 when 0.8 is
// asked for. The parameter is a copy, so the caller's colour stays as it was.
QColor statisticsFaded(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

BaseText* statisticsText(const QString& text, const TextStyle& style, int maxLines)
{
    TextOptions options;
    // Zero or a negative number means no limit and leaves the option at its default.
    if (maxLines > 0)
        options.maxLines = maxLines;
    return new BaseText(text, style, style, options);
}

StatisticsNoData::StatisticsNoData(int height, QWidget* parent) : QWidget(parent)
{
    // The caller picks the height, so the placeholder can fill the space a chart would take and
    // the page does not jump.
    setFixedHeight(height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TextOptions options;
    options.textAlign = Qt::AlignCenter;
    const TextStyle style = ThemeHelpers::bodyMedium().withColor(statisticsFaded(ThemeHelpers::onPrimary(), 0.5));
    layout->addWidget(new BaseText(u"Keine Daten"_s, style, style, options), 0, Qt::AlignCenter);
}

StatisticsKpiCard::StatisticsKpiCard(double width, Symbol icon, const QString& label, const QString& value,
                                     const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    // Cuts off the fraction, so cards cannot outgrow their line: four of 213.75 share 855, take
    // 852 when cut to 213, but would need 856 if rounded up.
    setFixedWidth(int(width));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new PracticeIcon(icon, 20, ThemeHelpers::onPrimary()));
    top->addWidget(statisticsText(label, ThemeHelpers::bodySmall().withColor(statisticsFaded(ThemeHelpers::onPrimary(), 0.8)), 1), 1);
    column->addLayout(top);
    column->addSpacing(8);
    column->addWidget(statisticsText(value, ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()), 1));
    column->addWidget(statisticsText(subtitle, ThemeHelpers::bodySmall().withColor(statisticsFaded(ThemeHelpers::onPrimary(), 0.6))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(content, {.padding = QMargins(16, 16, 16, 16)}));
}

PieLegendRow::PieLegendRow(const QColor& color, QWidget* label, QWidget* trailing, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Dot(color), 0, Qt::AlignVCenter);
    // With a trailing widget the label takes all spare width and pushes it to the right edge.
    // Without one the label keeps its natural width and an empty stretch fills the rest.
    if (trailing) {
        row->addWidget(label, 1);
        row->addWidget(trailing);
    } else {
        row->addWidget(label);
        row->addStretch(1);
    }
}

PieWithLegend::PieWithLegend(const std::vector<StatisticsPieSlice>& slices, const std::vector<QWidget*>& legendRows,
                             int chartSize, int holeRadius, bool compact, QWidget* parent)
    : QWidget(parent)
{
    QWidget* chart = statistics_charts::pie(slices, chartSize, holeRadius);
    // Has no parent yet; its rows become children of this widget once the layout is added to the
    // outer one in either branch.
    auto* legend = new QVBoxLayout;
    legend->setSpacing(8);
    for (QWidget* row : legendRows)
        legend->addWidget(row);
    if (compact) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(chart, 0, Qt::AlignHCenter);
        column->addLayout(legend);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        row->addWidget(chart);
        // Equal stretches above and below keep a short legend vertically centred beside a taller
        // chart.
        auto* centred = new QVBoxLayout;
        centred->addStretch(1);
        centred->addLayout(legend);
        centred->addStretch(1);
        row->addLayout(centred, 1);
    }
}

// Passes no trailing widget, so the caller has to write the share into `text` itself.
PieLegendRow* legendRowWithShare(const QColor& color, const QString& text)
{
    return new PieLegendRow(color, statisticsText(text, ThemeHelpers::bodyMediumOnPrimary()));
}
