#pragma once

// The offline Germany beneath the catchment map: the state outlines and the city names, read once from the
// program's own asset files. No tiles and nothing from the network.

#include <map>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "app/ui/office/screens/statistics/germany_map_math.h"

class QPainter;

class OfflineGermanyLayers {
public:
    static inline const QString kStatesAsset = QStringLiteral(":/assets/data/de_states.json");
    static inline const QString kCitiesAsset = QStringLiteral(":/assets/data/de_cities.json");

    // Reads both files; any fault leaves the layers empty and writes the developer log line.
    OfflineGermanyLayers();
    OfflineGermanyLayers(const QString& statesPath, const QString& citiesPath);

    bool isLoaded() const { return loaded_; }
    const germany_map::GermanyGeodata& geodata() const { return data_; }

    // The states, then the city labels of this camera. Nothing before the data is loaded.
    void paint(QPainter& painter, const germany_map::MapCamera& camera);
    void paintStates(QPainter& painter, const germany_map::MapCamera& camera);
    void paintCityLabels(QPainter& painter, const germany_map::MapCamera& camera) const;

private:
    struct SimplifiedState {
        QRectF bounds; // world pixels
        QPainterPath path; // world pixels; its holes cut out by the odd-even rule
    };
    // The outlines in world pixels at the zoom, simplified to the tolerance in pixels of that zoom.
    const std::vector<SimplifiedState>& statesAt(double zoom);

    germany_map::GermanyGeodata data_;
    bool loaded_ = false;
    // The outlines of the last few zoom levels: zooming in and out again, or a pinch that wavers, finds
    // them ready. Newest last.
    std::vector<std::pair<double, std::vector<SimplifiedState>>> cachedZooms_;
};
