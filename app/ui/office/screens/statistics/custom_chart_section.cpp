/*
 * Turns the computed points of a chart specification into a titled card. The constructor picks one
 * of three contents: a placeholder when the values add up to zero, a pie with a legend, or bars
 * for any other chart type. Both chart forms use the same value formatting, and the finished
 * content is wrapped in a section with the remove button.
 */
#include "app/ui/office/screens/statistics/custom_chart_section.h"

#include <cmath>

#include <QVBoxLayout>

#include "app/data/statistics/statistics_filters.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"

using namespace Qt::Literals::StringLiterals;

namespace custom_chart {

QString formatValue(const QString& measure, double value)
{
    // The value is in euros and the formatter gets cents. Rounding instead of truncating keeps
    // 19.99 at 1999 cents despite binary fractions.
    if (measure == u"sumEuro"_s)
        return statistics::formatEuro(std::llround(value * 100.0));
    if (measure == u"avgAppointments"_s)
        return QString::number(value, 'f', 1);
    return QString::number(std::llround(value));
}

} // namespace custom_chart

CustomChartSection::CustomChartSection(Values values, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a specification the widget takes up no space and holds no section or remove button,
    // so the remaining code can rely on the specification.
    if (!values.spec) {
        setFixedSize(0, 0);
        return;
    }
    const CustomChartSpec& spec = *values.spec;
    double total = 0;
    for (const CustomChartPoint& point : values.points)
        total += point.value;

    QWidget* content = nullptr;
    // Covers an empty point list too, and keeps a zero total away from the percentage calculation
    // below.
    if (total == 0) {
        content = new StatisticsNoData(240);
    } else if (spec.chartType == u"pie"_s) {
        std::vector<StatisticsPieSlice> slices;
        std::vector<QWidget*> rows;
        for (const CustomChartPoint& point : values.points) {
            // Points without a positive value get neither a slice nor a legend row, so both lists
            // stay parallel.
            if (point.value <= 0)
                continue;
            slices.push_back({point.value, QColor::fromRgb(point.colorRgb), QString()});
            rows.push_back(legendRowWithShare(QColor::fromRgb(point.colorRgb),
                                              point.label + u": "_s + custom_chart::formatValue(spec.measure, point.value)
                                                  + u" ("_s + QString::number(statistics_chart::percentage(point.value, total))
                                                  + u"%)"_s));
        }
        // Below a content width of 420 the compact form is requested.
        content = new PieWithLegend(slices, rows, 240, 56, values.contentWidth < 420);
    } else {
        StatisticsBarChartOptions options;
        const int count = int(values.points.size());
        const int step = statistics_chart::customChartLabelStep(count);
        double max = 0;
        for (int i = 0; i < count; ++i) {
            const CustomChartPoint& point = values.points[std::size_t(i)];
            options.bars.push_back({point.label, point.value, QColor::fromRgb(point.colorRgb),
                                    point.label + u": "_s + custom_chart::formatValue(spec.measure, point.value)});
            // With a step of 3 the labels 0, 3 and 6 are shown. The flags are stored in a member
            // so that shownLabels() can report them.
            shownLabels_.push_back(i % step == 0);
            max = std::max(max, point.value);
        }
        options.labelShown = shownLabels_;
        // The maximum is rounded up before the conversion to int, so 7.2 counts as 8 and the step
        // is not based on too small a value.
        options.axisStep = statistics_chart::countAxisStep(int(std::ceil(max)));
        // Only euro charts replace the axis labels, using whole euros; the bar texts keep the
        // formatted amount.
        if (spec.measure == u"sumEuro"_s)
            options.axisLabel = [](double value) { return QString::number(std::lround(value)) + u" €"_s; };
        content = statistics_charts::barChart(options);
    }

    auto* padded = new QWidget;
    auto* inner = new QVBoxLayout(padded);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->addWidget(content);
    auto* remove = new ButtonIcon(Symbol{0xE872}, std::move(onRemove), ThemeHelpers::onPrimary());
    remove->setToolTip(u"Chart entfernen"_s);
    remove->setObjectName(u"customChartRemove"_s);
    layout->addWidget(new Section(padded, {.title = spec.title,
                                           .padding = QMargins(0, 0, 0, 0),
                                           .icon = Symbol{0xE65F},
                                           .subtitle = u"KI-Auswertung — lokal berechnet"_s,
                                           .trailing = remove}));
}
