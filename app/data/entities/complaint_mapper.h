#pragma once

#include "app/data/entities/complaint.h"
#include "app/data/entities/pain_area.h"
#include "app/data/entities/pain_area_stroke_mapper.h"

// The drawing side of a complaint.
class ComplaintMapper {
public:
    // The PainArea of the same row: ids, creation time and drawing.
    static PainArea toPainArea(const Complaint& complaint);
    // As PainAreaStrokeMapper::toNormalizedPoints of the complaint's drawing.
    static PainAreaStrokeMapper::Points toNormalizedPoints(const Complaint& complaint);
};
