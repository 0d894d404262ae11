/*
 * Offers a patient's live complaints as pain areas by mapping the complaint service's stream; it
 * keeps no list of its own.
 */
#include "app/data/services/complaints/pain_area_service.h"

#include "app/data/entities/complaint_mapper.h"
#include "app/data/services/complaints/complaint_service.h"

PainAreaServiceImpl::PainAreaServiceImpl(std::shared_ptr<ComplaintService> complaints) : complaints_(std::move(complaints)) {}

PainAreaServiceImpl::~PainAreaServiceImpl() = default;

Stream<std::vector<PainArea>> PainAreaServiceImpl::observePainAreasForPatient(qint64 patientId)
{
    // Each new list is converted as a whole and keeps its order. The lambda captures nothing, so
    // it does not depend on this object's lifetime.
    return complaints_->observeForPatient(patientId).map([](const std::vector<Complaint>& complaints) {
        std::vector<PainArea> areas;
        areas.reserve(complaints.size());
        for (const Complaint& complaint : complaints)
            areas.push_back(ComplaintMapper::toPainArea(complaint));
        return areas;
    });
}
