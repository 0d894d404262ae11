/*
 * Builds the prescription service from the three generic services and registers it under its
 * interface, so users of the locator depend on PrescriptionService alone.
 */
#include "app/data/services/prescriptions/prescription_services_registration.h"

#include <memory>

#include "app/data/di/service_locator.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"

void registerPrescriptionService(ServiceLocator& locator)
{
    PrescriptionServiceImpl::Dependencies dependencies;
    // Resolved right here and not on first use, hence the generic services have to be registered
    // before this runs.
    dependencies.entities = locator.getShared<UniversalEntityService>();
    dependencies.links = locator.getShared<UniversalAssociationService>();
    dependencies.details = locator.getShared<UniversalDetailsService>();
    locator.registerSingleton<PrescriptionService>(std::make_shared<PrescriptionServiceImpl>(std::move(dependencies)));
}
