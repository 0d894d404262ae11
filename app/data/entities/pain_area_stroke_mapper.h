#pragma once

#include <optional>

#include <QList>
#include <QPointF>

#include "app/data/entities/pain_area.h"
#include "platform/values/row.h"

// A drawing of painful areas as one flat list of points: each point a pair of fractions (x, y) of the
// drawing area, a null entry ending a stroke.
class PainAreaStrokeMapper {
public:
    using Points = QList<std::optional<QPointF>>;

    // The points of the drawing's strokes, a null after each stroke (also after one without usable
    // points) except the last. Strokes that are no list and points whose "x" or "y" is no number are
    // skipped; a drawing without a "strokes" list gives none.
    static Points toNormalizedPoints(const PainArea& painArea);
    static Points toNormalizedPoints(const Row& drawing);

    // The drawing the complaint editors store for their points: {"v": 1, "strokeWidth": 18, "strokes":
    // [...]}, a stroke for each run of points between nulls that holds at least one point.
    static Row drawingFromPoints(const Points& points);
    // The "strokes" list of that drawing: a null closes the current stroke, which is kept only when it holds
    // a point; a last stroke without a closing null counts too.
    static Row pointsToStrokes(const Points& points);
};
