#pragma once

class ServiceLocator;

// PrescriptionService (created at once), after the generic services: needs the UniversalEntityService, the
// UniversalAssociationService and the UniversalDetailsService.
void registerPrescriptionService(ServiceLocator& locator);
