#include "app/data/entities/complaint_mapper.h"

PainArea ComplaintMapper::toPainArea(const Complaint& complaint)
{
    PainArea area;
    area.id = complaint.id;
    area.patientId = complaint.patientId;
    area.officeId = complaint.officeId;
    area.createdAt = complaint.createdAt;
    area.data = complaint.data;
    return area;
}

PainAreaStrokeMapper::Points ComplaintMapper::toNormalizedPoints(const Complaint& complaint)
{
    return PainAreaStrokeMapper::toNormalizedPoints(complaint.data);
}
