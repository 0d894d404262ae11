/*
 * Puts the calendar's data services into the service locator. Three are built during registration
 * and fetch what they need from the locator at that moment, so their dependencies have to be
 * registered first; CalendarGlobals, for one, goes before AppointmentService. The other two only
 * leave a factory behind, which runs at the first lookup.
 */
#include "app/data/services/appointments/calendar_registration.h"

#include "app/data/database/daos/appointment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/calendar/calendar_preferences_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/prefs/preferences.h"

void registerCalendarGlobals(ServiceLocator& locator, const Clock& clock)
{
    locator.registerSingleton<CalendarGlobals>(std::make_shared<CalendarGlobals>(clock));
}

void registerTherapistService(ServiceLocator& locator, std::shared_ptr<OfficeImageUploader> images)
{
    // Designated initializers have to follow the order in which Dependencies declares its fields,
    // so a new field goes to the same place in both.
    locator.registerSingleton<TherapistService>(std::make_shared<TherapistServiceImpl>(TherapistServiceImpl::Dependencies{
        .entities = locator.getShared<UniversalEntityService>(),
        .children = locator.getShared<UniversalOneToManyService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .details = locator.getShared<UniversalDetailsService>(),
        .images = std::move(images),
    }));
}

void registerAppointmentService(ServiceLocator& locator, const Clock& clock, PracticeDocumentVersion documentVersion)
{
    // The service receives the address of the clock, not a copy, so the clock has to outlive it.
    // The empty `sources` makes it join the tables of the generic services.
    locator.registerSingleton<AppointmentService>(std::make_shared<AppointmentServiceImpl>(AppointmentServiceImpl::Dependencies{
        .entities = locator.getShared<UniversalEntityService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .details = locator.getShared<UniversalDetailsService>(),
        .appointments = locator.getShared<AppointmentDao>(),
        .calendar = locator.getShared<CalendarGlobals>(),
        .documentVersion = std::move(documentVersion),
        .clock = &clock,
        .sources = {},
    }));
}

void registerCalendarPreferencesService(ServiceLocator& locator, std::shared_ptr<Preferences> preferences)
{
    // The factory holds its own reference to the preferences, which keeps them alive until the
    // service is first asked for.
    locator.registerLazySingleton<CalendarPreferencesService>(
        [preferences] { return std::make_shared<CalendarPreferencesService>(preferences); });
}

void registerCalendarConnectionService(ServiceLocator& locator)
{
    locator.registerLazySingleton<CalendarConnectionService>([] { return std::make_shared<CalendarConnectionService>(); });
}
