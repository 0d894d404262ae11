#pragma once

// Creation and registration of the three generic table services. The start-up's service registration calls
// the provide functions once each, right after the database and its data-access objects, in the order
// entity, association, one-to-many. Each needs in the locator: the BackendClient, the SyncStateService and
// the data-access object of every table it registers (under the DAO's own class). The association service's
// link writes also need the practice id: once the practice service exists, hand its getOfficeId to
// UniversalAssociationService::setOfficeIdSource.

class BaseUniversalService;
class ServiceLocator;

// Create the service, register its tables and register it as a singleton under its own class.
void provideUniversalEntityService(ServiceLocator& locator);
void provideUniversalOneToManyService(ServiceLocator& locator);
void provideUniversalAssociationService(ServiceLocator& locator);

// The table registrations alone, in registration order, each with its DAO from `locator`.
void registerUniversalEntityTables(BaseUniversalService& service, ServiceLocator& locator);
void registerUniversalOneToManyTables(BaseUniversalService& service, ServiceLocator& locator);
void registerUniversalAssociationTables(BaseUniversalService& service, ServiceLocator& locator);
