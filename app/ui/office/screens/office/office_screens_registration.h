#pragma once

// The page builders of the practice screens, for the main scaffold. Each looks up its services when the
// page is built.

#include "app/ui/office/navigation/route_def.h"

// The tabs of this folder: the "Praxis" tab.
void registerOfficeTabPages(TabPageFactories& pages);
// The "Praxis" tab (OfficeRoute). Needs OfficeService, UniversalOneToManyService and ToastService; the
// local meeting table when registered.
QWidget* createOfficeScreen(ServiceLocator& locator, const PageRouteInfo& route);
