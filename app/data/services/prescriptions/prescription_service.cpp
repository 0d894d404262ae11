/*
 * Joins the live lists of prescriptions, treatment links, treatments and appointments into
 * prescriptions with their details. The list stream is built on first use and kept until the
 * generic service hands out a different prescription stream; the stream of a single prescription
 * is built anew for each call. Both leave the joining itself to the combine functions of the
 * entity, so no rule about the details lives here.
 */
#include "app/data/services/prescriptions/prescription_service.h"

#include "app/data/entities/appointment.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"

PrescriptionServiceImpl::PrescriptionServiceImpl(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

PrescriptionServiceImpl::~PrescriptionServiceImpl() = default;

Stream<std::vector<PrescriptionWithDetails>> PrescriptionServiceImpl::observePrescriptionsWithDetails()
{
    // Asked for on each call, even when a combined stream is already held: comparing it with
    // source_ is how a replaced source is noticed.
    Stream<std::vector<Prescription>> source = dependencies_.entities->observe<Prescription>();
    // The generic service hands out new live lists after it disposed its old ones: follow them.
    if (withDetails_ && source_ && *source_ == source)
        return *withDetails_;
    // Replaced together with withDetails_, since the check above trusts that the held stream was
    // built from exactly this source.
    source_ = source;
    withDetails_ = dependencies_.details
                       ->observeList<PrescriptionWithDetails>(
                           source,
                           std::make_tuple(dependencies_.links->observe<PrescriptionTreatment>(),
                                           dependencies_.entities->observe<Treatment>(),
                                           dependencies_.entities->observe<Appointment>()),
                           [](const std::vector<Prescription>& prescriptions,
                              const std::vector<PrescriptionTreatment>& links, const std::vector<Treatment>& treatments,
                              const std::vector<Appointment>& appointments) {
                               return combinePrescriptionsWithDetails(prescriptions, links, treatments, appointments);
                           })
                       .shareReplay1();
    return *withDetails_;
}

Stream<std::optional<PrescriptionWithDetails>> PrescriptionServiceImpl::observePrescriptionWithDetailsById(qint64 id)
{
    return dependencies_.details->observeSingle<PrescriptionWithDetails>(
        dependencies_.entities->observeById<Prescription>(id),
        std::make_tuple(dependencies_.links->observe<PrescriptionTreatment>(), dependencies_.entities->observe<Treatment>(),
                        dependencies_.entities->observe<Appointment>()),
        [id](const std::optional<Prescription>& prescription, const std::vector<PrescriptionTreatment>& links,
             const std::vector<Treatment>& treatments, const std::vector<Appointment>& appointments) {
            // The id is captured by value because the lambda outlives this call, and it is still
            // known when the optional prescription is empty.
            return combinePrescriptionWithDetails(id, prescription, links, treatments, appointments);
        });
}
