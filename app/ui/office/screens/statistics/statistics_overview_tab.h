#pragma once

// The first statistics tab ("auslastung"): the filter bar with the e-mail to the selection, the complaints
// body map, the age and gender charts and the weekly utilisation.

#include <optional>
#include <vector>

#include <QList>
#include <QPointF>
#include <QWidget>

#include "app/ui/office/screens/statistics/germany_map_math.h"
#include "app/ui/office/screens/statistics/statistics_sections.h"

class ButtonSecondary;
class StatisticsViewModel;
struct PainArea;

class StatisticsFilterBar final : public QWidget {
    Q_OBJECT
public:
    StatisticsFilterBar(StatisticsViewModel& viewModel, const StatisticsScreenContext& context, int width,
                        QWidget* parent = nullptr);

    ButtonSecondary* emailButton() const { return emailButton_; }

private:
    ButtonSecondary* emailButton_ = nullptr;
};

class StatisticsChartsRow final : public QWidget {
    Q_OBJECT
public:
    StatisticsChartsRow(StatisticsViewModel& viewModel, int width, QWidget* parent = nullptr);

    // The body map's points: each area's strokes in order, one separator between two areas (none after
    // the last); areas without points are left out.
    static QList<std::optional<QPointF>> heatmapPoints(const std::vector<PainArea>& painAreas);
};

class StatisticsBottomRow final : public QWidget {
    Q_OBJECT
public:
    StatisticsBottomRow(StatisticsViewModel& viewModel, int width, QWidget* parent = nullptr);

    // Where the catchment map centres: the practice's position, else the fixed default in Stuttgart.
    germany_map::GeoPosition praxisLocation() const { return praxisLocation_; }
    static inline constexpr germany_map::GeoPosition kDefaultPraxisLocation{48.775845, 9.182932};

private:
    germany_map::GeoPosition praxisLocation_;
};

// The whole tab for a column `width` wide.
QWidget* buildOverviewTab(StatisticsViewModel& viewModel, const StatisticsScreenContext& context, int width);
