/*
 * Builds the scheduling services and puts them into the service locator. All but calendar import
 * are created during the call, so their dependencies are looked up right then and the order of the
 * calls matters: availability before suggestions, holidays before the preview. Calendar import
 * leaves its lookup to the first use.
 */
#include "app/data/services/appointmentfinder/scheduling_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/appointment_finder_preview_service_impl.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service_impl.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/availability_service_gemini.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"

void registerAvailabilityServices(ServiceLocator& locator, std::shared_ptr<BackendClient> client, const Clock& clock,
                                  Scheduler& scheduler)
{
    // The client is moved into this service and the parameter is empty afterwards, so nothing
    // below may use it.
    locator.registerSingleton<AvailabilityServiceGemini>(
        std::make_shared<AvailabilityServiceGemini>(std::move(client), clock, scheduler));
    locator.registerSingleton<AvailabilityService>(std::make_shared<AvailabilityService>(clock));
}

void registerHolidayService(ServiceLocator& locator)
{
    // Registered under the HolidayService type, which is what the preview registration looks up,
    // and not under the implementation's type.
    locator.registerSingleton<HolidayService>(std::make_shared<HolidayServiceImpl>());
}

void registerAppointmentSuggestionsService(ServiceLocator& locator)
{
    locator.registerSingleton<AppointmentSuggestionsService>(std::make_shared<AppointmentSuggestionsServiceImpl>(
        locator.getShared<AvailabilityService>(), locator.getShared<AvailabilityServiceGemini>()));
}

void registerCalendarImportService(ServiceLocator& locator, const Clock& clock)
{
    // The factory runs after this function has returned and holds the locator and the clock by
    // reference, so both must outlive the first lookup.
    locator.registerLazySingleton<CalendarImportService>([&locator, &clock] {
        return std::make_shared<CalendarImportService>(locator.getShared<UniversalEntityService>(), clock);
    });
}

std::shared_ptr<SchedulingDataSource> schedulingDataSource(ServiceLocator& locator)
{
    // Each call makes a new wrapper, but the wrappers hold the registered services and so read
    // from the same live lists.
    return std::make_shared<ServiceSchedulingDataSource>(locator.getShared<TherapistService>(),
                                                         locator.getShared<AppointmentService>(),
                                                         locator.getShared<UniversalEntityService>());
}

void registerTherapistReassignmentService(ServiceLocator& locator, const Clock& clock)
{
    locator.registerSingleton<TherapistReassignmentService>(std::make_shared<TherapistReassignmentService>(
        schedulingDataSource(locator), locator.getShared<UniversalEntityService>(), clock));
}

void registerAppointmentFinderPreviewService(ServiceLocator& locator, const Clock& clock)
{
    locator.registerSingleton<AppointmentFinderPreviewService>(
        std::make_shared<AppointmentFinderPreviewServiceImpl>(locator.getShared<HolidayService>(), clock));
}
