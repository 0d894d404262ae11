/*
 * Turns geodata and weighted points into what a map needs for drawing. The parser checks two JSON
 * texts and yields state rings and cities sorted by population, an order the label placement
 * relies on. The projection pair converts between degrees and world pixels, and the camera methods
 * build on it by shifting those pixels by the viewport's origin. Simplification thins point lists
 * before drawing, while the heat map first gathers intensity in an image's alpha channel and then
 * colours it through a table. Functions keep no state between calls: camera changes return a new
 * camera.
 */
#include "app/ui/office/screens/statistics/germany_map_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include <QPainter>
#include <nlohmann/json.hpp>

namespace germany_map {

namespace {

using Json = nlohmann::json;

// The zoom may be fractional. Each whole level doubles the size: 256 at zoom 0, 512 at 1, 262144
// at 10.
double worldSize(double zoom)
{
    return kTileSize * std::exp2(zoom);
}

GeoPosition positionOf(const Json& point, const std::string& where)
{
    if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number())
        throw std::runtime_error(where + ": Punkt ist kein [Länge, Breite]");
    // The file stores longitude first, GeoPosition latitude first, hence the swapped indices.
    // Further elements of a point are ignored.
    return {point[1].get<double>(), point[0].get<double>()};
}

Ring ringOf(const Json& ring, const std::string& where)
{
    if (!ring.is_array())
        throw std::runtime_error(where + ": Ring ist keine Liste");
    Ring positions;
    positions.reserve(ring.size());
    for (const Json& point : ring)
        positions.push_back(positionOf(point, where));
    return positions;
}

// Left squared to save the root; callers compare it with a squared tolerance.
double squaredDistance(const QPointF& a, const QPointF& b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

double squaredSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    double x = a.x();
    double y = a.y();
    double dx = b.x() - x;
    double dy = b.y() - y;
    // A closed ring begins and ends at the same point, so its first segment can have no length.
    // The test avoids dividing by zero and leaves the plain distance to that point.
    if (dx != 0 || dy != 0) {
        // Position of the foot of the perpendicular along the segment, 0 at a and 1 at b; outside
        // that range the nearer end counts. For p (5,3), a (0,0) and b (4,0), t is 1.25, so b is
        // nearest and the result is 1 + 9 = 10.
        const double t = ((p.x() - x) * dx + (p.y() - y) * dy) / (dx * dx + dy * dy);
        if (t > 1) {
            x = b.x();
            y = b.y();
        } else if (t > 0) {
            x += dx * t;
            y += dy * t;
        }
    }
    dx = p.x() - x;
    dy = p.y() - y;
    return dx * dx + dy * dy;
}

bool overlaps(const QRectF& a, const QRectF& b)
{
    // Strict comparisons: boxes that merely touch don't overlap.
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// A soft round spot in black: full strength in the middle, falling smoothly to nothing at the radius.
QImage spotStamp(int radius)
{
    // The odd side gives the spot a true centre pixel at index `radius`. The radius must be at
    // least 1, as it is a divisor below.
    const int side = 2 * radius + 1;
    QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(0);
    for (int y = -radius; y <= radius; ++y) {
        auto* line = reinterpret_cast<QRgb*>(stamp.scanLine(y + radius));
        for (int x = -radius; x <= radius; ++x) {
            const double distance = std::sqrt(double(x * x + y * y)) / radius;
            if (distance >= 1)
                continue;
            const double t = 1 - distance;
            // Smoothstep curve, flat at the centre and at the rim; halfway out, t = 0.5 gives 0.5
            // and an alpha of 128. Black keeps the colour channels at 0, which is valid
            // premultiplied data at every alpha.
            line[x + radius] = qRgba(0, 0, 0, int(std::lround(t * t * (3 - 2 * t) * 255)));
        }
    }
    return stamp;
}

} // namespace

GermanyGeodata parseGeodata(const QByteArray& statesJson, const QByteArray& citiesJson)
{
    GermanyGeodata data;
    Json states;
    Json cities;
    // Syntax errors are rethrown as std::runtime_error, so callers meet the same type as for the
    // structural checks below.
    try {
        states = Json::parse(statesJson.begin(), statesJson.end());
        cities = Json::parse(citiesJson.begin(), citiesJson.end());
    } catch (const Json::parse_error& error) {
        throw std::runtime_error(std::string("ungültiges JSON: ") + error.what());
    }
    if (!states.is_array())
        throw std::runtime_error("Bundesländer sind keine Liste");
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string where = "Bundesland " + std::to_string(i);
        const Json& rings = states[i];
        if (!rings.is_array())
            throw std::runtime_error(where + ": keine Liste von Ringen");
        // The first ring is read as the outline without a further test, so an empty list has to
        // stop here.
        if (rings.empty())
            throw std::runtime_error(where + ": keine Ringe");
        StatePolygon polygon;
        polygon.outline = ringOf(rings[0], where);
        for (std::size_t r = 1; r < rings.size(); ++r)
            polygon.holes.push_back(ringOf(rings[r], where));
        data.states.push_back(std::move(polygon));
    }
    if (!cities.is_array())
        throw std::runtime_error("Städte sind keine Liste");
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const Json& city = cities[i];
        // The size is tested before the elements are touched. Cities list latitude before
        // longitude, the reverse of the ring points.
        if (!city.is_array() || city.size() < 4 || !city[0].is_string() || !city[1].is_number()
            || !city[2].is_number() || !city[3].is_number())
            throw std::runtime_error("Stadt " + std::to_string(i) + ": kein [Name, Breite, Länge, Einwohner]");
        data.cities.push_back({QString::fromStdString(city[0].get<std::string>()),
                               {city[1].get<double>(), city[2].get<double>()},
                               qint64(std::llround(city[3].get<double>()))});
    }
    // Stable, so cities of equal population keep their file order and the labels come out the same
    // on each run.
    std::stable_sort(data.cities.begin(), data.cities.end(),
                     [](const CityEntry& a, const CityEntry& b) { return a.population > b.population; });
    return data;
}

QPointF project(const GeoPosition& position, double zoom)
{
    const double size = worldSize(zoom);
    // The clamp keeps the logarithm below finite near the poles.
    const double latitude = std::clamp(position.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (position.longitude + 180) / 360 * size;
    // World y grows southwards. Latitude 0 makes the logarithm 0 and lands on half the world size:
    // 0°, 0° at zoom 0 is (128, 128).
    const double y = (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

// Inverts each step of project. The result isn't limited to the map: pixels outside the world give
// longitudes beyond ±180.
GeoPosition unproject(const QPointF& worldPixel, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = worldPixel.x() / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * worldPixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {latitude, longitude};
}

// The edges count as inside. West must not exceed east, so a range across the 180° meridian can't
// be expressed.
bool GeoBounds::contains(const GeoPosition& position) const
{
    return position.latitude >= south && position.latitude <= north && position.longitude >= west
           && position.longitude <= east;
}

QPointF MapCamera::origin() const
{
    // The centre always lies in the middle of the viewport, so `size` must be current before any
    // screen conversion.
    return project(center, zoom) - QPointF(size.width() / 2, size.height() / 2);
}

QPointF MapCamera::toScreen(const GeoPosition& position) const
{
    return project(position, zoom) - origin();
}

GeoPosition MapCamera::fromScreen(const QPointF& point) const
{
    return unproject(origin() + point, zoom);
}

GeoBounds MapCamera::visibleBounds() const
{
    const GeoPosition topLeft = fromScreen({0, 0});
    const GeoPosition bottomRight = fromScreen({size.width(), size.height()});
    // Screen y runs downwards, so the top-left corner supplies north and west and the bottom-right
    // one south and east.
    return {bottomRight.latitude, topLeft.longitude, topLeft.latitude, bottomRight.longitude};
}

MapCamera MapCamera::panned(const QPointF& delta) const
{
    MapCamera moved = *this;
    // The centre moves against the drag: pulling the content 10 pixels right puts the centre 10
    // world pixels further west.
    moved.center = unproject(project(center, zoom) - delta, zoom);
    // unproject can return latitudes beyond the projection's range after a long vertical drag.
    moved.center.latitude = std::clamp(moved.center.latitude, -kMaxLatitude, kMaxLatitude);
    return moved;
}

MapCamera MapCamera::zoomedAround(const QPointF& anchor, double zoomDelta) const
{
    MapCamera zoomed = *this;
    zoomed.zoom = std::clamp(zoom + zoomDelta, kMinZoom, kMaxZoom);
    // Read with the old zoom, as fromScreen works on this camera and not on the copy. At a zoom
    // limit both zooms are equal, and the centre comes out where it was.
    const GeoPosition underAnchor = fromScreen(anchor);
    // Put the anchored position back under the pointer at the new zoom.
    const QPointF offset = anchor - QPointF(size.width() / 2, size.height() / 2);
    zoomed.center = unproject(project(underAnchor, zoomed.zoom) - offset, zoomed.zoom);
    return zoomed;
}

// Tested from the closest zoom down, so the first match wins: 9.5 fails the first test and gives
// 15'000.
qint64 minimumLabelledPopulation(double zoom)
{
    if (zoom >= 10)
        return 5'000;
    if (zoom >= 9)
        return 15'000;
    if (zoom >= 8)
        return 40'000;
    if (zoom >= 6.5)
        return 150'000;
    return 400'000;
}

std::vector<CityLabel> declutteredCityLabels(const std::vector<CityEntry>& citiesByPopulation, const MapCamera& camera)
{
    std::vector<CityLabel> labels;
    const qint64 threshold = minimumLabelledPopulation(camera.zoom);
    const double degreesPerPixelX = 360 / worldSize(camera.zoom);
    // Mercator stretches distances by 1 / cos(latitude), so a pixel spans fewer degrees north to
    // south; at 60° it is half as many. The centre's factor is used for the whole view, which
    // makes the boxes an approximation.
    const double degreesPerPixelY = degreesPerPixelX * std::cos(camera.center.latitude * std::numbers::pi / 180);
    const GeoBounds bounds = camera.visibleBounds();
    std::vector<QRectF> taken;
    // Greedy: a placed label is never withdrawn, so the descending order of the input is what lets
    // large cities win.
    for (const CityEntry& city : citiesByPopulation) {
        if (city.population < threshold || !bounds.contains(city.position))
            continue;
        CityLabel label;
        // Points into the caller's list, which must outlive the labels and not be reallocated
        // meanwhile.
        label.city = &city;
        label.big = city.population > 300'000;
        label.medium = !label.big && city.population > 50'000;
        label.fontSize = label.big ? 15 : label.medium ? 13 : 12;
        // Estimated from the character count without font metrics: six letters at size 15 give
        // 55.8 + 14 = 69.8.
        label.width = double(city.name.size()) * label.fontSize * 0.62 + 14;
        // Latitude is negated to make y grow downwards, and the 10 centres the box of height 20 on
        // the city.
        const QRectF box(city.position.longitude / degreesPerPixelX, -city.position.latitude / degreesPerPixelY - 10,
                         label.width, 20);
        if (std::any_of(taken.begin(), taken.end(), [&box](const QRectF& other) { return overlaps(box, other); }))
            continue;
        // Stored 2 larger on each side, while candidates are tested at their own size, so
        // neighbours keep a gap of at least 2.
        taken.push_back(box.adjusted(-2, -2, 2, 2));
        labels.push_back(label);
    }
    return labels;
}

std::vector<QPointF> simplifyPoints(const std::vector<QPointF>& points, double tolerance)
{
    if (points.size() <= 2)
        return points;
    const double squaredTolerance = tolerance * tolerance;

    std::vector<QPointF> radial{points.front()};
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        // Measured from the last point kept, not from the previous one, so many tiny steps still
        // add up to a kept point.
        if (squaredDistance(points[i], radial.back()) > squaredTolerance)
            radial.push_back(points[i]);
    }
    radial.push_back(points.back());
    if (radial.size() <= 2)
        return radial;

    std::vector<bool> keep(radial.size(), false);
    keep.front() = keep.back() = true;
    // Open sections wait on an explicit stack, so long outlines can't exhaust the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, radial.size() - 1}};
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        // Starting at the tolerance means `index` is set only by a point that lies too far off. 0
        // can stand for "none", since inner points begin at 1. With (0,0), (5,3), (10,0) and
        // tolerance 1, the middle has 9 > 1 and stays.
        double maxDistance = squaredTolerance;
        std::size_t index = 0;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double distance = squaredSegmentDistance(radial[i], radial[first], radial[last]);
            if (distance > maxDistance) {
                maxDistance = distance;
                index = i;
            }
        }
        if (index != 0) {
            keep[index] = true;
            stack.push_back({first, index});
            stack.push_back({index, last});
        }
    }
    std::vector<QPointF> simplified;
    for (std::size_t i = 0; i < radial.size(); ++i) {
        if (keep[i])
            simplified.push_back(radial[i]);
    }
    return simplified;
}

QRgb heatColor(double intensity)
{
    const double t = std::clamp(intensity, 0.0, 1.0);
    struct Stop {
        double at;
        double r, g, b;
    };
    static constexpr Stop stops[] = {{0.5, 0, 0, 255}, {0.8, 128, 0, 128}, {1.0, 255, 0, 0}};
    double r = stops[0].r, g = stops[0].g, b = stops[0].b;
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        // Each stop passed overwrites the colour of the one before, so the last segment reached
        // decides. At 0.65, f is about 0.5, giving red 64, blue about 192 and alpha 166.
        if (t > stops[i - 1].at) {
            const double f = std::min(1.0, (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
            r = stops[i - 1].r + (stops[i].r - stops[i - 1].r) * f;
            g = stops[i - 1].g + (stops[i].g - stops[i - 1].g) * f;
            b = stops[i - 1].b + (stops[i].b - stops[i - 1].b) * f;
        }
    }
    return qRgba(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)), int(std::lround(t * 255)));
}

QImage heatmapImage(const std::vector<HeatPoint>& points, double zoom, const QRect& area, const HeatmapStyle& style)
{
    double maxWeight = 0;
    for (const HeatPoint& point : points)
        maxWeight = std::max(maxWeight, point.weight);
    // Without a positive weight the division by the maximum below would have no meaning, so a
    // clear image of the requested size is returned.
    if (maxWeight <= 0 || area.isEmpty()) {
        QImage empty(area.size(), QImage::Format_ARGB32_Premultiplied);
        empty.fill(0);
        return empty;
    }

    // The spots are laid on top of each other like layers of ink (source-over: never above full
    // strength); Qt's compositing does that fast, and 8 bits of intensity are plenty for the colour table.
    const int radius = std::max(1, int(std::lround(style.radius)));
    const QImage stamp = spotStamp(radius);
    QImage intensity(area.size(), QImage::Format_ARGB32_Premultiplied);
    intensity.fill(0);
    {
        // The inner scope ends the painter before the pixels are read and rewritten directly.
        QPainter painter(&intensity);
        for (const HeatPoint& point : points) {
            const QPointF at = project(point.position, zoom) - QPointF(area.topLeft());
            const int cx = int(std::lround(at.x()));
            const int cy = int(std::lround(at.y()));
            // Skips spots whose square lies wholly outside; centres beyond the edge still count
            // while their rim reaches in.
            if (cx + radius < 0 || cy + radius < 0 || cx - radius >= area.width() || cy - radius >= area.height())
                continue;
            // A weight of 1 beside a maximum of 50 would be 0.02 and is raised to the minimum of
            // 0.08 in the default style. Overlapping spots approach full strength without passing
            // it: 0.5 over 0.5 gives 0.75.
            painter.setOpacity(std::clamp(point.weight / maxWeight, style.minOpacity, 1.0));
            painter.drawImage(QPoint(cx - radius, cy - radius), stamp);
        }
    }

    // One entry for each possible alpha value, so heatColor runs 256 times and not once a pixel.
    // The channels are multiplied by alpha to suit the premultiplied format: at opacity 0.6, entry
    // 255 is red 153 with alpha 153.
    QRgb palette[256];
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = heatColor(i / 255.0);
        const double alpha = qAlpha(colour) / 255.0 * style.opacity;
        palette[i] = qRgba(int(std::lround(qRed(colour) * alpha)), int(std::lround(qGreen(colour) * alpha)),
                           int(std::lround(qBlue(colour) * alpha)), int(std::lround(alpha * 255)));
    }
    // Coloured in place: every pixel is written, so the image needs no clearing of its own.
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(intensity.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            line[x] = palette[qAlpha(line[x])];
    }
    return intensity;
}

std::uint64_t heatPointsKey(const std::vector<HeatPoint>& points)
{
    // FNV-1a over the rounded values.
    std::uint64_t hash = 1469598103934665603ull;
    // Feeds all eight bytes, lowest first. The hash depends on sequence, so the same points in
    // another order give another key.
    const auto mix = [&hash](qint64 value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= std::uint64_t(value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    mix(qint64(points.size()));
    for (const HeatPoint& point : points) {
        // Rounding hides differences too small to matter: a weight of 1.001 hashes like 1.0, while
        // 1.01 changes the key.
        mix(std::llround(point.position.latitude * 1e6));
        mix(std::llround(point.position.longitude * 1e6));
        mix(std::llround(point.weight * 1e2));
    }
    return hash;
}

} // namespace germany_map
