/*
 * Wires the waitlist matching service to the observable lists of five other services and puts the
 * finished instance into the locator as a singleton. Those services are looked up during the call
 * itself, so the call belongs after their registration.
 */
#include "app/data/services/waitlist/waitlist_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"

void registerWaitlistMatchingService(ServiceLocator& locator, const Clock& clock, Scheduler& scheduler)
{
    // Kept in a local shared handle because the getOffice closure below captures a copy of it, so
    // the closure does not depend on this function's scope.
    auto office = locator.getShared<OfficeService>();
    WaitlistMatchingService::Dependencies dependencies{
        .entries = locator.get<UniversalEntityService>().observe<WaitlistEntry>(),
        .therapists = locator.get<TherapistService>().observeTherapistsWithDetails(),
        // Free times lie ahead: the current appointments hold every one from before today on.
        .appointments = locator.get<AppointmentService>().observeCurrentAppointmentsWithDetails(),
        .office = office->observeOffice(),
        .patients = locator.get<PatientService>().observePatientsWithDetails(),
        .getOffice = [office] { return office->getOffice(); },
        .holidays = locator.getShared<HolidayService>(),
    };
    // The dependencies are moved into the service here; the local is spent afterwards.
    locator.registerSingleton<WaitlistMatchingService>(
        std::make_shared<WaitlistMatchingService>(std::move(dependencies), clock, scheduler));
}
