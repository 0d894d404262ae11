/*
 * Registers the two complaint services as ready-made objects. registerComplaintService has to run
 * before registerPainAreaService, because the second looks up the first one's service at once.
 */
#include "app/data/services/complaints/complaint_services_registration.h"

#include <memory>

#include "app/data/database/daos/complaint_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/complaints/complaint_service_impl.h"
#include "app/data/services/complaints/pain_area_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"

void registerComplaintService(ServiceLocator& locator, const Clock& clock)
{
    // The client, the DAO and the entity service are looked up during this call, so they must be
    // registered beforehand.
    locator.registerSingleton<ComplaintService>(std::make_shared<ComplaintServiceImpl>(
        locator.getShared<BackendClient>(), locator.getShared<ComplaintDao>(), clock,
        locator.getShared<UniversalEntityService>()));
}

void registerPainAreaService(ServiceLocator& locator)
{
    locator.registerSingleton<PainAreaService>(
        std::make_shared<PainAreaServiceImpl>(locator.getShared<ComplaintService>()));
}
