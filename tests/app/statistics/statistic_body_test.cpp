// The statistics' complaints map: which points the drawn areas give, and what the painter makes of them
// (dots for single points, no line between two areas, nothing off the body, overlaps adding up).

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/data/entities/pain_area.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/statistics/statistic_body_widget.h"
#include "app/ui/office/screens/statistics/statistics_overview_tab.h"

using namespace Qt::StringLiterals;

namespace {

using Points = StatisticBodyWidget::Points;

PainArea area(Row strokes)
{
    PainArea painArea;
    painArea.data = Row{{"v", 1}, {"strokeWidth", 18}, {"strokes", std::move(strokes)}};
    return painArea;
}

Row stroke(std::initializer_list<std::pair<double, double>> points)
{
    Row list = Row::array();
    for (const auto& [x, y] : points)
        list.push_back(Row{{"x", x}, {"y", y}});
    return list;
}

QString describe(const Points& points)
{
    QStringList parts;
    for (const auto& point : points)
        parts << (point ? QString::number(point->x()) + u","_s + QString::number(point->y()) : u"|"_s);
    return parts.join(u' ');
}

constexpr int kHeight = 368;
const QSizeF kArea(BodyWidget::widthFor(kHeight), kHeight);

// The strokes of normalised points on a transparent picture of the map's size, in an opaque colour unless given.
QImage painted(const Points& normalised, QColor colour = QColor(200, 0, 0))
{
    QImage image(kArea.toSize() + QSize(1, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StatisticBodyWidget::paintStrokes(painter, kArea, BodyWidget::scaled(normalised, kArea), colour, 18,
                                      QPainter::CompositionMode_SourceOver);
    return image;
}

int alphaAt(const QImage& image, QPointF fraction)
{
    return qAlpha(image.pixel(int(fraction.x() * kArea.width()), int(fraction.y() * kArea.height())));
}

} // namespace

TEST(StatisticBody, AreasBecomeOnePointListWithSeparatorsBetweenThem)
{
    struct Case {
        const char* name;
        std::vector<PainArea> areas;
        QString points;
    };
    const Case cases[] = {
        {"none", {}, u""_s},
        {"one area, two strokes", {area(Row::array({stroke({{0.1, 0.2}, {0.2, 0.2}}), stroke({{0.5, 0.5}})}))},
         u"0.1,0.2 0.2,0.2 | 0.5,0.5"_s},
        {"an area without points is left out, no separator at the end",
         {area(Row::array({stroke({{0.1, 0.1}})})), area(Row::array()), area(Row::array({stroke({{0.3, 0.3}})})),
          area(Row::array({stroke({})}))},
         u"0.1,0.1 | 0.3,0.3"_s},
        {"a drawing that is no object", {PainArea{}, area(Row::array({stroke({{0.4, 0.6}})}))}, u"0.4,0.6"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(StatisticsChartsRow::heatmapPoints(c.areas)), c.points);
    }
}

TEST(StatisticBody, PaintsDotsAndSegmentsOnlyOnTheBody)
{
    // The front view's chest lies inside the outline; the picture's top-left corner does not.
    const QPointF chest(0.25, 0.33);
    const QImage dot = painted({chest});
    const int row = int(chest.y() * kArea.height());
    int left = dot.width();
    int right = -1;
    for (int x = 0; x < dot.width(); ++x) {
        if (qAlpha(dot.pixel(x, row)) > 127) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    EXPECT_NEAR(right - left + 1, 18, 1) << "a single point is a round dot of the stroke's width";

    EXPECT_EQ(alphaAt(painted({QPointF(0.01, 0.01)}), QPointF(0.01, 0.01)), 0) << "nothing off the body";

    // Two areas side by side on the chest: a line would cross the gap between them.
    const QImage apart = painted({QPointF(0.19, 0.33), std::nullopt, QPointF(0.31, 0.33)});
    EXPECT_GT(alphaAt(apart, QPointF(0.19, 0.33)), 200);
    EXPECT_EQ(alphaAt(apart, chest), 0);
    const QImage joined = painted({QPointF(0.19, 0.33), QPointF(0.31, 0.33)});
    EXPECT_GT(alphaAt(joined, chest), 200);
}

TEST(StatisticBody, FaintStrokesAddUpWhereTheyOverlap)
{
    QColor faint(200, 0, 0);
    faint.setAlphaF(0.05f);
    const QPointF chest(0.25, 0.33);
    const int once = alphaAt(painted({chest}, faint), chest);
    const int thrice = alphaAt(painted({chest, std::nullopt, chest, std::nullopt, chest}, faint), chest);
    EXPECT_GT(once, 0);
    EXPECT_GE(thrice, 2 * once) << "each stroke adds its own share";
    // A widget without a colour takes the theme's error colour at 1 %.
    StatisticBodyWidget widget({chest});
    EXPECT_NEAR(widget.colour().alphaF(), 0.01, 0.001);
    EXPECT_EQ(widget.size(), QSize(268, 368));
}
