#pragma once

// The small building blocks of the statistics screen: the empty state of a chart, one key figure, a pie
// with its legend and a legend row.

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/shared/theme/text_style.h"
#include "app/ui/shared/views/icons/symbol.h"

class BaseText;

// The colour at the opacity.
QColor statisticsFaded(QColor color, qreal alpha);

// A text in one style (the same for light and dark cards).
BaseText* statisticsText(const QString& text, const TextStyle& style, int maxLines = 0);

// "Keine Daten", centred in a box of full width and the given height.
class StatisticsNoData final : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsNoData(int height, QWidget* parent = nullptr);
};

class StatisticsKpiCard final : public QWidget {
    Q_OBJECT
public:
    StatisticsKpiCard(double width, Symbol icon, const QString& label, const QString& value, const QString& subtitle,
                      QWidget* parent = nullptr);
};

// A 12 × 12 dot in the colour, then the label, then the trailing widget when there is one.
class PieLegendRow final : public QWidget {
    Q_OBJECT
public:
    PieLegendRow(const QColor& color, QWidget* label, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

class PieWithLegend final : public QWidget {
    Q_OBJECT
public:
    PieWithLegend(const std::vector<StatisticsPieSlice>& slices, const std::vector<QWidget*>& legendRows, int chartSize,
                  int holeRadius, bool compact, QWidget* parent = nullptr);
};

// A legend row with "label: value (share%)" in the body-medium style.
PieLegendRow* legendRowWithShare(const QColor& color, const QString& text);
