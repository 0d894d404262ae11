#pragma once

// "Einzugsgebiet der Praxis": the offline map with the patients' heat map and the practice marker under a
// header card, or "Keine Daten" when no patient has a position.

#include <vector>

#include <QWidget>

#include "app/data/statistics/patient_metrics.h"
#include "app/ui/office/screens/statistics/germany_map_math.h"

class GermanyMapWidget;

class StatisticsCatchmentSection final : public QWidget {
    Q_OBJECT
public:
    StatisticsCatchmentSection(const std::vector<StatisticsPatientHeatPoint>& points,
                               const germany_map::GeoPosition& praxisLocation, QWidget* parent = nullptr);

    // Null while there are no points.
    GermanyMapWidget* map() const { return map_; }

    // The map's key: it is built anew when the practice moves.
    static QString mapKey(const germany_map::GeoPosition& praxisLocation);

private:
    GermanyMapWidget* map_ = nullptr;
};
