#pragma once

// The statistics charts on Qt Charts. Only statistics_charts.cpp sees Qt Charts' headers; the screens get
// plain widgets. A bar keeps its own colour by being the only value of its own bar set in a stacked
// series; the value axis is a category axis so that every grid line carries the label the chart asks for.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

struct StatisticsBar {
    QString label;
    double value = 0;
    QColor color;
    QString tooltip;
};

struct StatisticsBarChartOptions {
    std::vector<StatisticsBar> bars;
    // Which bottom labels show (all when empty).
    std::vector<bool> labelShown;
    double axisStep = 1;
    std::function<QString(double)> axisLabel; // whole numbers when empty
    int height = 280;
};

struct StatisticsPieSlice {
    double value = 0;
    QColor color;
    QString title; // none when empty
};

struct StatisticsLinePoint {
    double value = 0;
    QString label;
    bool labelShown = true;
    QString tooltip;
};

struct StatisticsLineChartOptions {
    std::vector<StatisticsLinePoint> points;
    double axisMax = 100;
    std::optional<double> today;
    int height = 368;
};

namespace statistics_charts {

QWidget* barChart(const StatisticsBarChartOptions& options);
// A pie with a hole in a square `size` wide.
QWidget* pie(const std::vector<StatisticsPieSlice>& slices, int size, int holeRadius);
QWidget* utilizationLine(const StatisticsLineChartOptions& options);

} // namespace statistics_charts
