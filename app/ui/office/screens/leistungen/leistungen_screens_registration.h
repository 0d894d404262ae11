#pragma once

#include "app/ui/office/navigation/route_def.h"

// The tabs of this folder: the service catalogue, a scaffold child without a rail tab.
void registerLeistungenTabPages(TabPageFactories& pages);

// The service catalogue (LeistungenRoute). Needs UniversalEntityService, UniversalOneToManyService,
// OfficeService, BackendClient and ToastService; listens to the SubscriptionService's first load when it
// is registered.
QWidget* createLeistungenScreen(ServiceLocator& locator);
