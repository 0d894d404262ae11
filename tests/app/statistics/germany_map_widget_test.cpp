// The catchment map offscreen: loading the offline geodata, the section with and without heat points, and
// dragging and zooming the map with its heat image kept between frames.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/ui/office/screens/statistics/germany_map_widget.h"
#include "app/ui/office/screens/statistics/offline_germany_layers.h"
#include "app/ui/office/screens/statistics/statistics_catchment_section.h"
#include "app/ui/office/screens/statistics/statistics_overview_tab.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::Literals::StringLiterals;
using namespace germany_map;
using lumrik::test::KitWindow;

namespace {

const GeoPosition kDefault = StatisticsBottomRow::kDefaultPraxisLocation;

// The file is closed, and so written out, when the function returns, which lets a reader open the
// path at once. It lasts only as long as the temporary directory.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Collects only BaseText widgets; text that a widget paints itself does not appear.
QStringList textsOf(const QWidget* root)
{
    QStringList texts;
    for (const BaseText* text : root->findChildren<BaseText*>())
        texts << text->text();
    return texts;
}

// Wheel angles count in eighths of a degree, so an ordinary notch is 120. sendEvent delivers the
// event before it returns, so the camera can be checked on the next line.
void wheel(QWidget* widget, QPoint at, int angle)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(OfflineGermanyLayers, LoadsTheShippedDataOrLogsWhyNot)
{
    {
        // The capture has to exist before the layers, because they load and log while being
        // constructed.
        DevLogCapture log;
        OfflineGermanyLayers layers;
        EXPECT_TRUE(layers.isLoaded());
        EXPECT_GE(layers.geodata().states.size(), 16u);
        EXPECT_FALSE(layers.geodata().cities.empty());
        EXPECT_TRUE(log.lines().isEmpty());
    }

    // The directory and its files are deleted with this object, so it has to outlive all the
    // cases.
    QTemporaryDir dir;
    const QString cities = writeFile(dir, u"cities.json"_s, R"([["Ulm", 48.4, 9.99, 126000]])");
    struct Case {
        const char* name;
        QString states;
        QString cities;
        QString fragment;
    };
    // The fragments show that the log line names the actual cause: the state without rings, the
    // JSON itself or the missing file. The city file is valid in each row, so only the states can
    // fail.
    const Case cases[] = {
        {"a state with no rings", writeFile(dir, u"empty_ring_list.json"_s, R"([[[[9, 48], [10, 48], [10, 49]]], []])"),
         cities, u"keine Ringe"_s},
        {"malformed JSON", writeFile(dir, u"broken.json"_s, "[[[["), cities, u"JSON"_s},
        {"a missing file", dir.filePath(u"missing.json"_s), cities, u"missing.json"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        OfflineGermanyLayers layers(c.states, c.cities);
        // A failure does not throw out of the constructor. The object stays usable and reports
        // empty data, so callers need to ask isLoaded.
        EXPECT_FALSE(layers.isLoaded());
        EXPECT_TRUE(layers.geodata().states.empty());
        EXPECT_TRUE(layers.geodata().cities.empty()) << "the readable city file is not kept either";
        // One failure gives exactly one line, and the checks below need it to be there.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(u"❌ Offline-Kartendaten nicht ladbar: "_s)) << log.lines()[0].toStdString();
        EXPECT_TRUE(log.lines()[0].contains(c.fragment)) << log.lines()[0].toStdString();
    }
}

TEST(StatisticsCatchmentSection, ShowsNoDataOrTheMapAroundThePractice)
{
    {
        KitWindow window(700, 600);
        // Without heat points no map is created at all and map() returns null, so callers must
        // test for that. The title is shown either way.
        auto* section = window.add(new StatisticsCatchmentSection({}, kDefault));
        window.show();
        EXPECT_EQ(section->map(), nullptr);
        auto* noData = section->findChild<StatisticsNoData*>();
        ASSERT_NE(noData, nullptr);
        EXPECT_EQ(noData->height(), 404);
        EXPECT_TRUE(textsOf(section).contains(u"Einzugsgebiet der Praxis"_s));
    }

    KitWindow window(1000, 600);
    const GeoPosition practice{52.52, 13.405};
    auto* section = window.add(new StatisticsCatchmentSection({{52.46, 13.4, 3}, {52.55, 13.3, 1}}, practice));
    window.show();
    GermanyMapWidget* map = section->map();
    ASSERT_NE(map, nullptr);
    // The name is made from the practice's coordinates without padding zeros, so a practice at
    // another place gets another name.
    EXPECT_EQ(map->objectName(), u"einzugsgebiet-52.52-13.405"_s);
    EXPECT_EQ(StatisticsCatchmentSection::mapKey(kDefault), u"einzugsgebiet-48.775845-9.182932"_s);
    EXPECT_EQ(map->camera().center, practice);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 10);
    EXPECT_EQ(map->height(), 462);
    // The list is exact: the city names on the map are not BaseText widgets and must not turn up
    // here.
    EXPECT_EQ(textsOf(section), (QStringList{u"Einzugsgebiet der Praxis"_s, u"Patienten nach Region"_s}));
    auto* header = section->findChild<QWidget*>(u"catchmentHeader"_s);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->geometry().topLeft(), QPoint(12, 12));
    // 12 pixels of margin on each side make 24.
    EXPECT_EQ(header->width(), map->width() - 24);

    // The marker sits in the middle in the primary colour; the heavier spot is red.
    const QImage frame = map->grab().toImage();
    // The map is centred on the practice, so its marker belongs in the middle of the widget.
    const QPoint middle(map->width() / 2, map->height() / 2);
    // Looks at a patch of 4 by 4 pixels that begins 19 pixels left of the middle. One matching
    // pixel is enough, which allows for smoothed edges.
    EXPECT_GT(lumrik::test::countPixels(frame, ThemeHelpers::primaryColor(), 8, QRect(middle + QPoint(-19, -2), QSize(4, 4))), 0);
    // The heavier point lies 0.06 degrees south of the practice, about 72 pixels below the middle
    // at this zoom, so the marker does not cover it.
    const QPoint heavy = map->camera().toScreen({52.46, 13.4}).toPoint();
    const QColor spot = frame.pixelColor(heavy);
    // The heat is see-through and mixes with the map beneath, so the test asks for clearly more
    // red than blue instead of an exact colour.
    EXPECT_GT(spot.red(), spot.blue());
    EXPECT_GT(spot.red(), 150);
    EXPECT_GT(lumrik::test::countPixels(frame, QColor(0xF8, 0xFA, 0xF9), 2), frame.width() * frame.height() / 3)
        << "the states' fill wherever there is no heat, label or marker";
}

TEST(GermanyMapWidget, DragsAndZoomsAndKeepsItsHeatImageWhileTheZoomStays)
{
    KitWindow window(1000, 462);
    GermanyMapWidget::Options options;
    options.center = kDefault;
    options.heatPoints = {{kDefault, 2}, {{48.7, 9.1}, 1}};
    options.marker = kDefault;
    auto* map = window.add(new GermanyMapWidget(options));
    window.show();
    // Grabbing forces a paint, and the build counter is read after it. Even if showing the window
    // has already painted once, the image may be built only once.
    map->grab();
    EXPECT_EQ(map->heatImageBuilds(), 1);

    // The practice is the map's centre and falls on a whole pixel, so rounding loses nothing and
    // the narrow tolerance below holds.
    const QPoint start = map->camera().toScreen(kDefault).toPoint();
    QTest::mousePress(map, Qt::LeftButton, {}, start);
    // Two moves in different directions show that the steps add up: (60, 30) and then (60, -70)
    // make (120, -40). Counting each move from the starting point without resetting would carry
    // the map too far.
    QTest::mouseMove(map, start + QPoint(60, 30));
    QTest::mouseMove(map, start + QPoint(120, -40));
    QTest::mouseRelease(map, Qt::LeftButton, {}, start + QPoint(120, -40));
    const QPointF moved = map->camera().toScreen(kDefault);
    EXPECT_NEAR(moved.x(), start.x() + 120, 1e-6);
    EXPECT_NEAR(moved.y(), start.y() - 40, 1e-6);
    map->grab();
    EXPECT_EQ(map->heatImageBuilds(), 1) << "a short drag reuses the image";

    const QPoint pointer(200, 100);
    // Read before the wheel turns, as the same pixel shows another place once the zoom has
    // changed.
    const GeoPosition underPointer = map->camera().fromScreen(pointer);
    // An angle of 240, two ordinary notches, makes one full zoom level.
    wheel(map, pointer, 240);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 11);
    const QPointF stays = map->camera().toScreen(underPointer);
    EXPECT_NEAR(stays.x(), pointer.x(), 1e-6);
    EXPECT_NEAR(stays.y(), pointer.y(), 1e-6);
    map->grab();
    EXPECT_EQ(map->heatImageBuilds(), 2) << "a new zoom needs a new image";
    // The same angle backwards leads exactly back to zoom 10, so no drift builds up.
    wheel(map, pointer, -240);
    EXPECT_DOUBLE_EQ(map->camera().zoom, 10);
}
