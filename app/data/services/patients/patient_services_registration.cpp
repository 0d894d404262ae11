/*
 * Wires the patient services into the locator. The patient service is built at once, while the
 * address and salutation services are built by factories that run on first lookup. Even those
 * factories have their dependencies fetched at registration, so the services they need must
 * already be registered by then.
 */
#include "app/data/services/patients/patient_services_registration.h"

#include <memory>

#include "app/data/database/daos/appointment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/patient_service_impl.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"

void registerPatientService(ServiceLocator& locator, const Clock& clock)
{
    PatientServiceImpl::Dependencies dependencies;
    dependencies.client = locator.getShared<BackendClient>();
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.details = locator.getShared<UniversalDetailsService>();
    dependencies.office = locator.getShared<OfficeService>();
    // The one dependency looked up as optional; the service can do its work without it.
    dependencies.appointments = locator.getSharedIfRegistered<AppointmentDao>();
    locator.registerSingleton<PatientService>(std::make_shared<PatientServiceImpl>(std::move(dependencies), clock));
}

void registerAddressService(ServiceLocator& locator, Scheduler& scheduler)
{
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    // The client is captured as a shared pointer and stays alive with the factory, but the
    // scheduler is captured by address and must still exist when the first lookup runs it.
    locator.registerLazySingleton<AddressService>(
        [client, scheduler = &scheduler] { return std::make_shared<AddressService>(client, *scheduler); });
}

void registerSalutationService(ServiceLocator& locator)
{
    locator.registerLazySingleton<SalutationService>(
        [office = locator.getShared<OfficeService>()] { return std::make_shared<SalutationService>(office); });
}

void bindSalutationToLocalOffice(ServiceLocator& locator)
{
    // Without this check a setup that registers no salutation service would still ask the locator
    // for one.
    if (locator.isRegistered<SalutationService>())
        locator.get<SalutationService>().bindToLocalOffice();
}
