/*
 * Hooks the patient import into dependency lookup by handing the locator a factory, which looks up
 * both dependencies only when it runs.
 */
#include "app/data/services/patients/import/patient_import_service_provider.h"

#include <memory>

#include "app/data/di/service_locator.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"

void providePatientImportService(ServiceLocator& locator, Clock& clock)
{
    // The locator outlives its registrations, so the factory may hold on to it.
    locator.registerLazySingleton<PatientImportService>([&locator, &clock] {
        // The clock is captured by reference, so it must outlive the service built here.
        return std::make_shared<PatientImportService>(locator.getShared<UniversalEntityService>(),
                                                      locator.getShared<BackendClient>(), clock);
    });
}
