// The complaint entry card and the body drawing it holds: points from the mouse, the layered painting that
// shows the strokes in the error colour inside the body, the pain colour and the card's layout.

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/shared/body/complaint_entry_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/log/dev_log.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;
using Points = BodyWidget::Points;

namespace {

// A drawing widget that keeps what it reports, as its owners do.
struct Drawing {
    // Starts as the points the widget was built with and grows by each report. A missing value
    // marks the end of a stroke.
    Points reported;
    BodyWidget* widget = nullptr;

    // The callback holds a pointer to this object, so a Drawing must stay where it was built and
    // not be copied or moved.
    explicit Drawing(KitWindow& window, Points start = {}, int height = 500) : reported(start)
    {
        widget = window.add(new BodyWidget(start, {.onPoint =
                                                       [this](std::optional<QPointF> point) {
                                                           // Each report is appended and the whole list handed
                                                           // back, so the widget's next press starts from
                                                           // everything drawn so far, including the stroke
                                                           // ends.
                                                           reported.append(point);
                                                           widget->setPoints(reported);
                                                       },
                                                   .drawingEnabled = true,
                                                   .height = height}),
                            Qt::AlignLeft | Qt::AlignTop);
    }
};

// Compares red, green and blue one by one and ignores alpha. With the default tolerance 200
// matches 206 but not 207, which leaves room for slight blending in the painted picture.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(BodyWidgetInput, PointerTurnsIntoNormalisedPointsAndStrokeEnds)
{
    KitWindow window(600, 600);
    Drawing drawing(window);
    window.show();
    BodyWidget* body = drawing.widget;
    // A height of 500 gives a width of about 364. The mouse positions below are pixels in that
    // area.
    ASSERT_NEAR(body->width(), 364, 1);

    // First stroke: press, move, release; no leading null on an empty drawing.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(body, QPoint(110, 120));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(110, 120));
    // The press, the move and the null from the release. Releasing at the last position adds no
    // point of its own.
    ASSERT_EQ(drawing.reported.size(), 3);
    // Each axis is divided by its own length: x is 100 / 364, about 0.275, and y is 100 / 500 =
    // 0.2.
    EXPECT_NEAR(drawing.reported[0]->x(), 100 / BodyWidget::widthFor(500), 1e-9);
    EXPECT_NEAR(drawing.reported[0]->y(), 0.2, 1e-9);
    EXPECT_FALSE(drawing.reported[2].has_value());

    // A new press after a stroke that already ended adds no second null.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(50, 50));
    // The three earlier entries plus one point and one null: a click without a move is a stroke of
    // a single point.
    ASSERT_EQ(drawing.reported.size(), 5);
    EXPECT_TRUE(drawing.reported[3].has_value());
    EXPECT_FALSE(drawing.reported[4].has_value());

    // Moving without a pressed button reports nothing.
    QTest::mouseMove(body, QPoint(60, 60));
    EXPECT_EQ(drawing.reported.size(), 5);
}

TEST(BodyWidgetInput, PressAfterAnOpenStrokeClosesItFirst)
{
    KitWindow window(600, 600);
    // One point with no null after it, so the drawing begins with a stroke that is still open.
    Drawing drawing(window, {QPointF(0.1, 0.1)});
    window.show();
    QTest::mousePress(drawing.widget, Qt::LeftButton, {}, QPoint(50, 50));
    // The given point, the null that closes its stroke, and the new point. Without that null the
    // old stroke would run on into the new one.
    ASSERT_EQ(drawing.reported.size(), 3);
    EXPECT_FALSE(drawing.reported[1].has_value());
    EXPECT_TRUE(drawing.reported[2].has_value());
}

TEST(BodyWidgetInput, PositionsOutsideAreClampedToTheEdge)
{
    struct Case { const char* name; QPointF local; QPointF want; };
    const qreal width = BodyWidget::widthFor(500);
    // Each axis is clamped for itself. "right edge only" keeps y at 100 / 500 = 0.2 while x stops
    // at 1, and 620 / 500 = 1.24 in "right and below" becomes 1.
    const Case cases[] = {
        {"left and above", QPointF(-40, -10), QPointF(0, 0)},
        {"right and below", QPointF(width + 30, 620), QPointF(1, 1)},
        {"inside", QPointF(width / 2, 250), QPointF(0.5, 0.5)},
        {"right edge only", QPointF(999, 100), QPointF(1, 0.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPointF> point = BodyWidget::normalised(c.local, QSizeF(width, 500));
        ASSERT_TRUE(point.has_value());
        EXPECT_NEAR(point->x(), c.want.x(), 1e-9);
        EXPECT_NEAR(point->y(), c.want.y(), 1e-9);
    }
    // An empty area has no scale to divide by, so the result is no point rather than infinity or
    // NaN.
    EXPECT_FALSE(BodyWidget::normalised(QPointF(1, 1), QSizeF(0, 0)).has_value());

    // A drag that starts outside the widget (the mouse grabbed) stores points on the edge.
    KitWindow window(600, 600);
    Drawing drawing(window);
    window.show();
    QTest::mousePress(drawing.widget, Qt::LeftButton, {}, QPoint(10, 10));
    // Past both edges: x is 30 pixels beyond the width and y is 540 / 500 = 1.08, so both are
    // stored as 1.
    QTest::mouseMove(drawing.widget, QPoint(int(width) + 30, 540));
    QTest::mouseRelease(drawing.widget, Qt::LeftButton, {}, QPoint(int(width) + 30, 540));
    ASSERT_EQ(drawing.reported.size(), 3);
    EXPECT_EQ(*drawing.reported[1], QPointF(1, 1));
}

TEST(BodyWidgetInput, ReadOnlyAndZeroSizedWidgetsReportNothing)
{
    KitWindow window(600, 600);
    // The two widgets fail for separate reasons: this one may be drawn on but has no height, the
    // other has a size but drawing is switched off.
    Drawing zero(window, {}, 0);
    Points heard;
    auto* readOnly = window.add(new BodyWidget({}, {.onPoint = [&heard](std::optional<QPointF> p) { heard.append(p); },
                                                    .drawingEnabled = false}));
    window.show();
    QTest::mousePress(zero.widget, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseRelease(zero.widget, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_TRUE(zero.reported.isEmpty());
    QTest::mousePress(readOnly, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(readOnly, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(heard.isEmpty());
    // The way back from normalised points to pixels also answers nothing when just one side is
    // zero.
    EXPECT_TRUE(BodyWidget::scaled({QPointF(0.5, 0.5)}, QSizeF(0, 500)).isEmpty());
}

TEST(BodyWidgetInput, DrawingCursorIsThePenOrTheCross)
{
    KitWindow window(600, 600);
    Drawing drawing(window);
    // Listens from before the widget is shown, so that the warning checked in the second branch is
    // among its lines.
    DevLogCapture log;
    window.show();
    // Either cursor passes, but the cross is accepted only together with its warning in the log.
    if (drawing.widget->hasPenCursor()) {
        EXPECT_EQ(drawing.widget->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(drawing.widget->cursor().hotSpot(), QPoint(2, 29));
    } else {
        EXPECT_EQ(drawing.widget->cursor().shape(), Qt::CrossCursor);
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_TRUE(log.lines().last().startsWith(u"⚠️ Stift-Cursor nicht verfuegbar: "_s));
    }
}

TEST(BodyMapPainting, StrokesShowTheErrorColourInsideTheBody)
{
    KitWindow window(600, 600);
    // A stroke across the middle of the front torso.
    auto* box = window.add(new BodyMapBox({QPointF(0.20, 0.3), QPointF(0.30, 0.3)}, {.strokeWidth = 18, .height = 500}),
                           Qt::AlignLeft | Qt::AlignTop);
    window.show();
    const QImage image = box->grab().toImage();
    const qreal width = BodyWidget::widthFor(500);
    // x 0.25 is the middle of the stroke, away from its ends. The grabbed picture is in device
    // pixels, so both coordinates are multiplied by the pixel ratio; otherwise a scaled display
    // would be sampled at the wrong place.
    const QColor onStroke = image.pixelColor(QPoint(int(0.25 * width * image.devicePixelRatio()),
                                                    int(150 * image.devicePixelRatio())));
    // Same column, 35 rows below the middle of the stroke and so clear of its width of 18, but
    // still on the body. It has to show the body's own fill.
    const QColor beside = image.pixelColor(QPoint(int(0.25 * width * image.devicePixelRatio()),
                                                  int(185 * image.devicePixelRatio())));
    EXPECT_TRUE(near(onStroke, ThemeHelpers::error())) << onStroke.name().toStdString();
    EXPECT_TRUE(near(beside, ThemeHelpers::onPrimary())) << beside.name().toStdString();
}

TEST(ComplaintEntryCard, PainColourRunsGreenAmberRed)
{
    struct Case { qreal t; const char* want; };
    // Values outside 0 to 1 take the colour of the nearer end. In between, each channel is mixed
    // in a straight line: 0.25 lies halfway from green to amber, so red is (49 + 224) / 2 = 136.5,
    // rounded to 137, which is 89 in hex.
    const Case cases[] = {
        {-1, "#318843"}, {0, "#318843"}, {0.5, "#e0a23c"}, {1, "#c34a36"}, {2, "#c34a36"}, {0.25, "#899540"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(ComplaintEntryWidget::painGradientColorAt(c.t).name(), QString::fromLatin1(c.want));
    }
}

TEST(ComplaintEntryCard, HeaderLayoutAndSlider)
{
    // The title carries a number only when there is more than one entry, and the number is the
    // index plus one: index 1 of 2 reads "Beschwerde 2".
    struct Case { const char* name; int index; int count; bool withDelete; Points points; const char* title; const char* place; };
    const Case cases[] = {
        {"single entry", 0, 1, false, {}, "Beschwerde", "Noch keine Stelle markiert"},
        {"second of two", 1, 2, true, {QPointF(0.2, 0.2)}, "Beschwerde 2", "Stelle am Körper markiert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(1300, 1400);
        ComplaintEntry entry;
        entry.bodyPoints = c.points;
        ComplaintEntryCallbacks callbacks;
        // The card decides by the callback: without onDelete it has no delete button at all, not
        // just a hidden one.
        if (c.withDelete)
            callbacks.onDelete = [] {};
        auto* card = window.add(new ComplaintEntryWidget(c.index, c.count, entry, std::make_shared<TextController>(),
                                                         callbacks));
        window.show();
        EXPECT_EQ(card->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(card->placeText(), QString::fromUtf8(c.place));
        EXPECT_EQ(card->deleteButton() != nullptr, c.withDelete);
        // The reset button exists in both cases and shows only when there are points to clear.
        // isVisible() is true only inside a shown window, hence the show() above.
        EXPECT_EQ(card->resetButton()->isVisible(), !c.points.isEmpty());
        EXPECT_TRUE(card->isSideBySide()) << "1300 wide";
        EXPECT_EQ(card->body()->points(), c.points);
    }

    // Narrow: the map above the fields; the thumb takes the colour of the level.
    KitWindow narrow(700, 1800);
    // Starts at a value that is no pain level, so a callback that never came would be noticed.
    qint64 heardLevel = -1;
    auto* card = narrow.add(new ComplaintEntryWidget(0, 1, ComplaintEntry{}, std::make_shared<TextController>(),
                                                     {.onPainLevel = [&heardLevel](qint64 level) { heardLevel = level; }}));
    narrow.show();
    EXPECT_FALSE(card->isSideBySide());
    // The default level of 5 is shown as it is although it is not a multiple of two. The thumb's
    // colour comes from the level divided by ten, here 0.5, the amber middle.
    EXPECT_EQ(card->painSlider()->value(), 5);
    EXPECT_EQ(card->thumbColor(), ComplaintEntryWidget::painGradientColorAt(0.5));
    // 9 lies between two steps, and the owner hears 10.
    card->painSlider()->setValue(9);
    EXPECT_EQ(heardLevel, 10) << "steps of two";
    ComplaintEntry strong;
    strong.painLevel = 10;
    // The owner can also set the level from outside. 10 / 10 = 1 is the red end, and the slider's
    // style sheet has to take the new colour too, since that is what gets painted.
    card->setEntry(strong);
    EXPECT_EQ(card->thumbColor().name(), u"#c34a36"_s);
    EXPECT_TRUE(card->painSlider()->styleSheet().contains(u"#c34a36"_s));
}
