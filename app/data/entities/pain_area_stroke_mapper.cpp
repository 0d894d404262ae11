/*
 * Converts drawings between nested stroke lists and one flat point list in which nulls separate
 * strokes. Strokes [a, b] and [c] become a, b, null, c, and pointsToStrokes turns that back into
 * the two strokes.
 */
#include "app/data/entities/pain_area_stroke_mapper.h"

PainAreaStrokeMapper::Points PainAreaStrokeMapper::toNormalizedPoints(const PainArea& painArea)
{
    return toNormalizedPoints(painArea.data);
}

PainAreaStrokeMapper::Points PainAreaStrokeMapper::toNormalizedPoints(const Row& drawing)
{
    Points points;
    if (!drawing.is_object())
        return points;
    const auto strokes = drawing.find("strokes");
    if (strokes == drawing.end() || !strokes->is_array())
        return points;
    for (const Row& stroke : *strokes) {
        if (!stroke.is_array())
            continue;
        for (const Row& point : stroke) {
            if (!point.is_object())
                continue;
            const auto x = point.find("x");
            const auto y = point.find("y");
            if (x == point.end() || y == point.end() || !x->is_number() || !y->is_number())
                continue;
            points.append(QPointF(x->get<double>(), y->get<double>()));
        }
        // Added even when the stroke gave no point, so two nulls can follow each other;
        // pointsToStrokes makes no stroke of such a gap.
        points.append(std::nullopt);
    }
    // Takes off one null at most: [a] followed by an empty stroke still ends in a null.
    if (!points.isEmpty() && !points.last())
        points.removeLast();
    return points;
}

Row PainAreaStrokeMapper::pointsToStrokes(const Points& points)
{
    Row strokes = Row::array();
    Row stroke = Row::array();
    const auto closeStroke = [&strokes, &stroke]() {
        if (!stroke.empty())
            strokes.push_back(std::move(stroke));
        // The list was moved from, so the next stroke needs a fresh one.
        stroke = Row::array();
    };
    for (const std::optional<QPointF>& point : points) {
        if (point)
            stroke.push_back(Row{{"x", point->x()}, {"y", point->y()}});
        else
            closeStroke();
    }
    closeStroke();
    return strokes;
}

Row PainAreaStrokeMapper::drawingFromPoints(const Points& points)
{
    return Row{{"v", 1}, {"strokeWidth", 18}, {"strokes", pointsToStrokes(points)}};
}
