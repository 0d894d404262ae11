#pragma once

// The geometry of the offline Germany map: the Web-Mercator camera, which city names are labelled at a zoom
// (decluttering), the per-zoom simplification of the outlines and the weighted heat-map image. Pure, so each
// rule is tested without a window.

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace germany_map {

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPosition&) const = default;
};

// A ring of [longitude, latitude] pairs read from the state file, kept as positions.
using Ring = std::vector<GeoPosition>;

// One state polygon: the outline first, holes after it.
struct StatePolygon {
    Ring outline;
    std::vector<Ring> holes;
};

struct CityEntry {
    QString name;
    GeoPosition position;
    qint64 population = 0;
};

// Both geodata lists as the map draws them; the cities sorted by population, largest first.
struct GermanyGeodata {
    std::vector<StatePolygon> states;
    std::vector<CityEntry> cities;
};

// Reads the two asset texts; throws std::runtime_error naming the fault (malformed JSON, a state without
// rings, an element of the wrong type).
GermanyGeodata parseGeodata(const QByteArray& statesJson, const QByteArray& citiesJson);

// The tile size of the projection: the whole world is 256 × 2^zoom pixels wide.
inline constexpr double kTileSize = 256;
// Beyond this latitude Web-Mercator runs off to infinity.
inline constexpr double kMaxLatitude = 85.0511287798;

// A position in world pixels at the zoom (0, 0 at 180° W, 85° N).
QPointF project(const GeoPosition& position, double zoom);
GeoPosition unproject(const QPointF& worldPixel, double zoom);

struct GeoBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
    bool contains(const GeoPosition& position) const;
};

// Centre, zoom and the viewport size; no rotation.
struct MapCamera {
    GeoPosition center;
    double zoom = 10;
    QSizeF size;

    // Where a position lies in the viewport.
    QPointF toScreen(const GeoPosition& position) const;
    GeoPosition fromScreen(const QPointF& point) const;
    // World pixel of the viewport's top-left corner.
    QPointF origin() const;
    GeoBounds visibleBounds() const;
    // The camera moved so that the content follows a drag by `delta` pixels.
    MapCamera panned(const QPointF& delta) const;
    // The camera zoomed by `zoomDelta` with the position under `anchor` kept in place; the zoom stays
    // within kMinZoom … kMaxZoom.
    MapCamera zoomedAround(const QPointF& anchor, double zoomDelta) const;
};

inline constexpr double kMinZoom = 3;
inline constexpr double kMaxZoom = 18;

// The smallest population that gets a label at the zoom.
qint64 minimumLabelledPopulation(double zoom);

struct CityLabel {
    const CityEntry* city = nullptr;
    // The estimated label width; the label box runs from the city's position to the right, 20 high.
    double width = 0;
    int fontSize = 12;
    bool big = false;
    bool medium = false;
};

// The labels to place, largest city first: cities below the zoom's threshold or outside the visible bounds
// are skipped, and so is a city whose label box overlaps the (grown) box of one placed before it.
std::vector<CityLabel> declutteredCityLabels(const std::vector<CityEntry>& citiesByPopulation, const MapCamera& camera);

// Douglas-Peucker after a radial-distance pass, in the units of the points; first and last point stay.
std::vector<QPointF> simplifyPoints(const std::vector<QPointF>& points, double tolerance);

// The outlines' simplification tolerance in screen pixels at every zoom.
inline constexpr double kSimplificationTolerance = 0.3;

struct HeatPoint {
    GeoPosition position;
    double weight = 0;
};

struct HeatmapStyle {
    double radius = 50;
    double minOpacity = 0.08;
    double opacity = 0.6;
};

// The colour of a heat intensity 0 … 1 before the layer's opacity: blue up to 0.5, through purple at 0.8
// to red at 1.0, alpha = the intensity.
QRgb heatColor(double intensity);

// The heat image of the points for the pixel area `area` (world pixels at `zoom`): each point adds a radial
// spot of the radius whose strength is its weight over the largest weight, never below the minimum opacity;
// the summed intensity is coloured by heatColor and multiplied by the opacity. Premultiplied ARGB.
QImage heatmapImage(const std::vector<HeatPoint>& points, double zoom, const QRect& area, const HeatmapStyle& style = {});

// A hash of the points (positions to six decimals, weights to two) that says when the heat image is stale.
std::uint64_t heatPointsKey(const std::vector<HeatPoint>& points);

} // namespace germany_map
