/*
 * Turns the live lists of three data services into one-time reads by taking just their first
 * value. Two of the reads hand that task straight to the caller, while the practice read is a
 * coroutine because it reduces a list to one optional row.
 */
#include "app/data/services/appointmentfinder/scheduling_data_source.h"

#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/reactive/first.h"

ServiceSchedulingDataSource::ServiceSchedulingDataSource(std::shared_ptr<TherapistService> therapists,
                                                         std::shared_ptr<AppointmentService> appointments,
                                                         std::shared_ptr<UniversalEntityService> entities)
    : therapists_(std::move(therapists)), appointments_(std::move(appointments)), entities_(std::move(entities))
{
}

QCoro::Task<std::vector<TherapistWithDetails>> ServiceSchedulingDataSource::therapistsWithDetails()
{
    return first(therapists_->observeTherapistsWithDetails());
}

QCoro::Task<std::vector<AppointmentWithDetails>> ServiceSchedulingDataSource::appointmentsWithDetails()
{
    return first(appointments_->observeAppointmentsWithDetails());
}

QCoro::Task<std::optional<Office>> ServiceSchedulingDataSource::office()
{
    // The local copy lives in the coroutine frame, so the service stays alive across the
    // suspension even if this object is destroyed meanwhile.
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    QCoro::Task<std::vector<Office>> reading = first(entities->observe<Office>());
    const std::vector<Office> offices = co_await reading;
    co_return offices.empty() ? std::nullopt : std::optional<Office>(offices.front());
}
