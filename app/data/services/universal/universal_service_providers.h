#pragma once

// Creation and registration of the three generic table services. The start-up's service registration calls
// the provide functions once each, right after the database and its data-access objects, in the order
// entity, association, one-to-many. Each needs in the locator: the BackendClient, the SyncStateService and
// the data-access object of every table it registers (under the DAO's own class). The association service's
// link writes also need the practice id: once the practice service exists, hand its getOfficeId to
// UniversalAssociationService::setOfficeIdSource.

#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class BaseUniversalService;
class ServiceLocator;

// Create the service, register its tables and register it as a singleton under its own class. Its flush
// windows, retries and reconnects wait on `scheduler`: the program's, so they follow the program's time.
void provideUniversalEntityService(ServiceLocator& locator, Clock& clock = Clock::system(),
                                   Scheduler& scheduler = Scheduler::system());
void provideUniversalOneToManyService(ServiceLocator& locator, Clock& clock = Clock::system(),
                                      Scheduler& scheduler = Scheduler::system());
void provideUniversalAssociationService(ServiceLocator& locator, Clock& clock = Clock::system(),
                                        Scheduler& scheduler = Scheduler::system());

// The table registrations alone, in registration order, each with its DAO from `locator`.
void registerUniversalEntityTables(BaseUniversalService& service, ServiceLocator& locator);
void registerUniversalOneToManyTables(BaseUniversalService& service, ServiceLocator& locator);
void registerUniversalAssociationTables(BaseUniversalService& service, ServiceLocator& locator);
