// The geometry of the offline Germany map: projection and camera, city labels, outline simplification,
// the heat image and reading the geodata.
#include <cmath>

#include <gtest/gtest.h>

#include <QFile>

#include "app/ui/office/screens/statistics/germany_map_math.h"

using namespace Qt::Literals::StringLiterals;
using namespace germany_map;

namespace {

const GeoPosition kStuttgart{48.775845, 9.182932};

// The fixed viewport of 1000 by 462 puts the centre at screen point (500, 231), which the expected
// positions below rely on.
MapCamera cameraAt(GeoPosition center, double zoom)
{
    return {center, zoom, QSizeF(1000, 462)};
}

QStringList labelledNames(const std::vector<CityLabel>& labels)
{
    QStringList names;
    for (const CityLabel& label : labels)
        names << label.city->name;
    return names;
}

// A file that cannot be opened gives empty bytes. parseGeodata throws on an empty city file, so a
// missing asset fails the test instead of passing unnoticed.
QByteArray asset(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(GermanyMapMath, ProjectsWebMercatorAndMovesTheCamera)
{
    struct Case {
        const char* name;
        GeoPosition position;
        double zoom;
        QPointF want;
    };
    // The world is a square of 256 pixels at zoom 0 and doubles with each step, so its far corner
    // is at 512 at zoom 1. At zoom 2 it is 1024 wide and longitude 90 lands at (90 + 180) / 360 *
    // 1024 = 768. Latitudes beyond kMaxLatitude stop at the edge, because the projection runs to
    // infinity at the poles.
    const Case cases[] = {
        {"null island at zoom 0", {0, 0}, 0, {128, 128}},
        {"north-west corner", {kMaxLatitude, -180}, 0, {0, 0}},
        {"south-east corner", {-kMaxLatitude, 180}, 1, {512, 512}},
        {"beyond the pole is clamped", {89.9, 0}, 0, {128, 0}},
        {"one zoom step doubles", {0, 90}, 2, {768, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF got = project(c.position, c.zoom);
        EXPECT_NEAR(got.x(), c.want.x(), 1e-6);
        EXPECT_NEAR(got.y(), c.want.y(), 1e-6);
    }

    const MapCamera camera = cameraAt(kStuttgart, 10);
    const QPointF middle = camera.toScreen(kStuttgart);
    EXPECT_NEAR(middle.x(), 500, 1e-6);
    EXPECT_NEAR(middle.y(), 231, 1e-6);
    // Going from screen to position and back must return the same pixel, because dragging and
    // zooming convert in both directions.
    const GeoPosition back = camera.fromScreen({123, 45});
    const QPointF again = camera.toScreen(back);
    EXPECT_NEAR(again.x(), 123, 1e-6);
    EXPECT_NEAR(again.y(), 45, 1e-6);

    // A drag carries the content with the pointer.
    const MapCamera dragged = camera.panned({100, -40});
    // The content moves by the drag itself, 500 + 100 and 231 - 40, which means that the camera's
    // centre moves the opposite way.
    const QPointF moved = dragged.toScreen(kStuttgart);
    EXPECT_NEAR(moved.x(), 600, 1e-6);
    EXPECT_NEAR(moved.y(), 191, 1e-6);

    // Zooming keeps the position under the pointer where it is; the zoom stays within its range.
    const QPointF anchor(800, 100);
    // The position must be read with the camera from before the zoom, since the same pixel means
    // another place afterwards.
    const GeoPosition underPointer = camera.fromScreen(anchor);
    const MapCamera zoomed = camera.zoomedAround(anchor, 1.5);
    EXPECT_DOUBLE_EQ(zoomed.zoom, 11.5);
    const QPointF stays = zoomed.toScreen(underPointer);
    EXPECT_NEAR(stays.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(stays.y(), anchor.y(), 1e-6);
    // Steps of -20 and +20 from zoom 10 overshoot both ends and must stop exactly at the limits.
    EXPECT_DOUBLE_EQ(camera.zoomedAround(anchor, -20).zoom, kMinZoom);
    EXPECT_DOUBLE_EQ(camera.zoomedAround(anchor, 20).zoom, kMaxZoom);

    const GeoBounds bounds = camera.visibleBounds();
    EXPECT_TRUE(bounds.contains(kStuttgart));
    EXPECT_LT(bounds.west, kStuttgart.longitude);
    EXPECT_GT(bounds.north, kStuttgart.latitude);
    // At zoom 10 the 1000 pixels span about 1.4 degrees of longitude, while Berlin is more than 4
    // degrees further east.
    EXPECT_FALSE(bounds.contains({52.52, 13.40})) << "Berlin lies far outside at zoom 10";
}

TEST(GermanyMapMath, LabelsCitiesByZoomWithoutOverlaps)
{
    struct Threshold {
        double zoom;
        qint64 want;
    };
    // The pairs test both sides of each step: the lower zoom of a range already belongs to it. 10
    // gives 5,000 but 9.99 gives 15,000, and 6.5 gives 150,000 but 6.49 gives 400,000.
    const Threshold thresholds[] = {{12, 5'000},   {10, 5'000},    {9.99, 15'000},  {9, 15'000},    {8.5, 40'000},
                                    {8, 40'000},   {7.99, 150'000}, {6.5, 150'000}, {6.49, 400'000}, {3, 400'000}};
    for (const Threshold& t : thresholds)
        EXPECT_EQ(minimumLabelledPopulation(t.zoom), t.want) << t.zoom;

    const CityEntry big{u"Großstadt"_s, {48.78, 9.18}, 600'000};
    const CityEntry midsize{u"Mittelstadt"_s, {48.40, 9.99}, 120'000};
    // Within a label's height of the big city and right of it: its box runs into the big city's.
    const CityEntry neighbour{u"Nachbarstadt"_s, {48.79, 9.25}, 120'000};
    // The largest city of all, yet outside the view in each case, so a label for it would mean
    // that the camera's bounds are ignored.
    const CityEntry far{u"Fernstadt"_s, {53.55, 10.0}, 900'000};
    const CityEntry small{u"Kleinstadt"_s, {48.60, 9.50}, 45'000};
    // Listed largest first, the order in which parseGeodata returns cities.
    const std::vector<CityEntry> cities{far, big, midsize, neighbour, small};

    struct Case {
        const char* name;
        double zoom;
        QStringList want;
    };
    // At zoom 7 a city needs 150,000 inhabitants, so one is left. At zoom 8 the limit is 40,000
    // and all but the distant city qualify. Nachbarstadt and Mittelstadt have the same population,
    // so only the overlap can explain why the first is missing.
    const Case cases[] = {
        {"zoom 7: 120 000 is below the threshold", 7, {u"Großstadt"_s}},
        {"zoom 8: labelled unless it overlaps a larger one", 8, {u"Großstadt"_s, u"Mittelstadt"_s, u"Kleinstadt"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapCamera camera = cameraAt({48.6, 9.6}, c.zoom);
        // Guards the setup: if the distant city came into view, the expected lists would no longer
        // apply.
        ASSERT_FALSE(camera.visibleBounds().contains(far.position)) << c.zoom;
        EXPECT_EQ(labelledNames(declutteredCityLabels(cities, camera)), c.want);
    }

    const std::vector<CityLabel> labels = declutteredCityLabels(cities, cameraAt({48.6, 9.6}, 8));
    ASSERT_EQ(labels.size(), 3u);
    struct Style {
        int fontSize;
        bool big;
        bool medium;
    };
    // In the order of the labels: 600,000 inhabitants give the big style, 120,000 the medium one
    // and 45,000 neither.
    const Style styles[] = {{15, true, false}, {13, false, true}, {12, false, false}};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].city->name.toStdString());
        EXPECT_EQ(labels[i].fontSize, styles[i].fontSize);
        EXPECT_EQ(labels[i].big, styles[i].big);
        EXPECT_EQ(labels[i].medium, styles[i].medium);
        // The width is estimated from the number of characters, not measured, so it does not
        // depend on the installed fonts. Großstadt has 9 letters at size 15: 9 * 15 * 0.62 + 14 =
        // 97.7.
        EXPECT_DOUBLE_EQ(labels[i].width, labels[i].city->name.size() * labels[i].fontSize * 0.62 + 14);
    }

    // A placed box counts grown by 2: a box 1.5 pixels clear of it is skipped, one 2.5 pixels clear is not.
    // At zoom 8 one pixel is 360 / 65536 degrees of longitude.
    const double degreesPerPixel = 360.0 / 65536;
    // The cities share one latitude, so only the horizontal gap decides. Each name has four
    // letters and a width of 51.2 pixels at font size 15. Centres one full width plus 2.5 pixels
    // apart therefore leave exactly 2.5 pixels between the boxes.
    const CityEntry west{u"Aaaa"_s, {48.6, 9.5}, 500'000};
    const double westWidth = 4 * 15 * 0.62 + 14;
    const CityEntry clear{u"Bbbb"_s, {48.6, 9.5 + (westWidth + 2.5) * degreesPerPixel}, 400'000};
    const CityEntry close{u"Cccc"_s, {48.6, 9.5 + (westWidth + 1.5) * degreesPerPixel}, 450'000};
    // The temporary list lives until the end of the whole expression, so labelledNames can still
    // read the cities its labels point to.
    EXPECT_EQ(labelledNames(declutteredCityLabels({west, clear}, cameraAt({48.6, 9.6}, 8))),
              (QStringList{u"Aaaa"_s, u"Bbbb"_s}));
    EXPECT_EQ(labelledNames(declutteredCityLabels({west, close}, cameraAt({48.6, 9.6}, 8))), (QStringList{u"Aaaa"_s}));
}

TEST(GermanyMapMath, SimplifiesOutlinesWithinTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        double tolerance;
        std::vector<QPointF> want;
    };
    // In the spike case (2, 0) and (4, 0) stay too: without them the outline would run straight
    // from (0, 0) to (3, 5), about 1.7 away from (2, 0). The closed ring begins and ends at the
    // same point, so the line between its ends has no length, and the corners must still count as
    // far from it. In the crowded case the nearby points are dropped, not averaged, so the first
    // point keeps its place.
    const Case cases[] = {
        {"two points stay", {{0, 0}, {5, 5}}, 0.3, {{0, 0}, {5, 5}}},
        {"a straight run keeps its ends", {{0, 0}, {1, 0}, {2, 0.1}, {3, 0}, {4, 0}}, 0.3, {{0, 0}, {4, 0}}},
        {"a spike above the tolerance stays", {{0, 0}, {2, 0}, {3, 5}, {4, 0}, {6, 0}}, 0.3,
         {{0, 0}, {2, 0}, {3, 5}, {4, 0}, {6, 0}}},
        {"a bump below the tolerance goes", {{0, 0}, {2, 0}, {3, 0.2}, {4, 0}, {6, 0}}, 0.3, {{0, 0}, {6, 0}}},
        {"crowded points within the tolerance merge", {{0, 0}, {0.1, 0.1}, {0.2, 0}, {10, 10}}, 0.3, {{0, 0}, {10, 10}}},
        {"a closed ring keeps its corners", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0.3,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifyPoints(c.points, c.tolerance), c.want);
    }
}

TEST(GermanyMapMath, ColoursAndCachesTheHeatImage)
{
    struct Colour {
        double intensity;
        QRgb want;
    };
    // Alpha follows the intensity, 0.25 * 255 = 63.75 giving 64, while the colour stays blue up to
    // at least 0.5. 0.9 is halfway between the colours at 0.8 and 1.0: red (128 + 255) / 2 gives
    // 192 and blue 64. Values above 1 are treated as 1.
    const Colour colours[] = {{0, qRgba(0, 0, 255, 0)},     {0.25, qRgba(0, 0, 255, 64)},  {0.5, qRgba(0, 0, 255, 128)},
                              {0.8, qRgba(128, 0, 128, 204)}, {0.9, qRgba(192, 0, 64, 230)}, {1.0, qRgba(255, 0, 0, 255)},
                              {1.5, qRgba(255, 0, 0, 255)}};
    for (const Colour& c : colours)
        EXPECT_EQ(heatColor(c.intensity), c.want) << c.intensity;

    // Pixels are premultiplied. Two spots far apart: the heavier one shows red at 60 % in its middle, the light one as faint blue at
    // the minimum strength; nothing outside the radius.
    const MapCamera camera = cameraAt(kStuttgart, 10);
    // The area is given in world pixels at the camera's zoom. Starting it at the camera's origin
    // makes image pixels and screen pixels match, so the points from toScreen below can be used to
    // read the image.
    const QPoint origin = camera.origin().toPoint();
    const QRect area(origin, QSize(1000, 462));
    // 300 pixels to the right of the heavy spot, far enough that the two cannot overlap.
    const GeoPosition light = camera.fromScreen({800, 231});
    // Strength is relative to the heaviest point: 1 / 40 is 0.025, which is raised to the minimum
    // of 0.08 so that a single patient stays visible.
    const std::vector<HeatPoint> points{{kStuttgart, 40}, {light, 1}};
    const QImage image = heatmapImage(points, camera.zoom, area);
    ASSERT_EQ(image.size(), QSize(1000, 462));
    const QPoint heavyAt = camera.toScreen(kStuttgart).toPoint();
    const QPoint lightAt = camera.toScreen(light).toPoint();
    const QRgb heavy = image.pixel(heavyAt);
    // 60 % of 255 is 153. Red is also 153 because a premultiplied pixel stores the colour already
    // multiplied by its alpha.
    EXPECT_EQ(qAlpha(heavy), 153);
    EXPECT_EQ(qRed(heavy), 153);
    EXPECT_EQ(qBlue(heavy), 0);
    const QRgb faint = image.pixel(lightAt);
    EXPECT_NEAR(qAlpha(faint), 0.08 * 0.6 * 255, 1.5) << "two 8-bit roundings";
    EXPECT_GT(qBlue(faint), 0);
    EXPECT_EQ(qRed(faint), 0);
    // The spot has ended 51 pixels from its middle. The next check is halfway between the two
    // spots, where neither may reach.
    EXPECT_EQ(qAlpha(image.pixel(heavyAt + QPoint(51, 0))), 0);
    EXPECT_EQ(qAlpha(image.pixel(heavyAt + QPoint(150, 0))), 0);
    // Overlapping spots add up but never beyond full strength.
    const QImage stacked = heatmapImage({{kStuttgart, 1}, {kStuttgart, 1}, {kStuttgart, 1}}, camera.zoom, area);
    // Each of the three points is already at full strength in the middle, so their sum must be cut
    // back to that of one.
    EXPECT_EQ(qAlpha(stacked.pixel(heavyAt)), 153);
    const QImage single = heatmapImage({{kStuttgart, 1}}, camera.zoom, area);
    // 30 pixels out a single spot has faded, which leaves room for the sum to show.
    EXPECT_GT(qAlpha(stacked.pixel(heavyAt + QPoint(30, 0))), qAlpha(single.pixel(heavyAt + QPoint(30, 0))));

    struct Key {
        const char* name;
        std::vector<HeatPoint> points;
        bool same;
    };
    const std::vector<HeatPoint> base{{kStuttgart, 3}};
    // The key ignores differences too small to see: 1e-8 degrees of latitude is about a
    // millimetre. 3.001 rounds to the same two decimals as 3, while 3.01 does not. A repeated
    // point must change the key, because overlapping spots add up and give another image.
    const Key keys[] = {
        {"equal points", {{kStuttgart, 3}}, true},
        {"latitude below six decimals", {{{kStuttgart.latitude + 1e-8, kStuttgart.longitude}, 3}}, true},
        {"weight below two decimals", {{kStuttgart, 3.001}}, true},
        {"latitude at six decimals", {{{kStuttgart.latitude + 1e-6, kStuttgart.longitude}, 3}}, false},
        {"longitude moved", {{{kStuttgart.latitude, kStuttgart.longitude + 1e-5}, 3}}, false},
        {"weight changed", {{kStuttgart, 3.01}}, false},
        {"another point", {{kStuttgart, 3}, {kStuttgart, 3}}, false},
    };
    // Keys are only compared with each other, so their format can change without touching this
    // test.
    for (const Key& k : keys)
        EXPECT_EQ(heatPointsKey(k.points) == heatPointsKey(base), k.same) << k.name;
}

TEST(GermanyMapMath, ReadsTheGeodataOrNamesWhatIsWrong)
{
    // The order is deliberately not by size, and one population has a fraction: the result must be
    // sorted largest first and 700000.4 read as 700000.
    const QByteArray cities = R"([["Klein", 48.1, 9.1, 6000], ["Groß", 48.2, 9.2, 700000.4], ["Mittel", 48.3, 9.3, 60000]])";
    // The nesting is states, then rings, then points. The first ring of a state is its outline and
    // the rings after it are holes, so the first state here has one hole and the second none.
    const GermanyGeodata data = parseGeodata(
        R"([[[[13.0, 52.0], [14.0, 52.0], [14.0, 53.0]], [[13.3, 52.4], [13.5, 52.4], [13.5, 52.6]]], [[[9, 48], [10, 48], [10, 49]]]])",
        cities);
    ASSERT_EQ(data.states.size(), 2u);
    EXPECT_EQ(data.states[0].outline.front(), (GeoPosition{52.0, 13.0})) << "[longitude, latitude] in the file";
    ASSERT_EQ(data.states[0].holes.size(), 1u);
    EXPECT_EQ(data.states[0].holes[0].size(), 3u);
    EXPECT_TRUE(data.states[1].holes.empty());
    ASSERT_EQ(data.cities.size(), 3u);
    EXPECT_EQ(data.cities[0].name, u"Groß"_s);
    EXPECT_EQ(data.cities[0].population, 700000);
    EXPECT_EQ(data.cities[1].name, u"Mittel"_s);
    EXPECT_EQ(data.cities[2].name, u"Klein"_s);

    struct Bad {
        const char* name;
        QByteArray states;
        QByteArray cities;
    };
    // A single faulty entry rejects everything, even when a correct one comes before it as in the
    // first row.
    const Bad bad[] = {
        {"a state without rings", R"([[[[9, 48], [10, 48], [10, 49]]], []])", cities},
        {"malformed JSON", R"([[[[9, 48], [10, 48])", cities},
        {"a point of text", R"([[[["9", 48], [10, 48], [10, 49]]]])", cities},
        {"states not a list", R"({"BW": []})", cities},
        {"a city without population", R"([])", R"([["Klein", 48.1, 9.1]])"},
        {"a city name as number", R"([])", R"([[7, 48.1, 9.1, 6000]])"},
        {"no city file", R"([])", ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Broken JSON and wrong content both arrive as std::runtime_error, so a caller needs to
        // catch only that.
        EXPECT_THROW(parseGeodata(b.states, b.cities), std::runtime_error);
    }

    // The shipped assets read: every state, Berlin and Bremen as holes, the cities largest first.
    const GermanyGeodata shipped =
        parseGeodata(asset(u":/assets/data/de_states.json"_s), asset(u":/assets/data/de_cities.json"_s));
    // A lower bound rather than an exact number: Germany has 16 states, and the file may hold more
    // polygons than that.
    EXPECT_GE(shipped.states.size(), 16u);
    std::size_t holes = 0;
    for (const StatePolygon& state : shipped.states)
        holes += state.holes.size();
    // Berlin is enclosed by Brandenburg and Bremen by Lower Saxony. Without the holes the
    // surrounding state would cover them.
    EXPECT_EQ(holes, 2u);
    // Must come before the indexed checks, which would otherwise read past a short list.
    ASSERT_GT(shipped.cities.size(), 1000u);
    EXPECT_EQ(shipped.cities[0].name, u"Berlin"_s);
    EXPECT_EQ(shipped.cities[2].name, u"München"_s);
    // The list is sorted, so the last city is the smallest and this covers them all. 5,000 is also
    // the lowest population that minimumLabelledPopulation asks for.
    EXPECT_GE(shipped.cities.back().population, 5000);
}
