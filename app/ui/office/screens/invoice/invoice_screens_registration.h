#pragma once

// The invoice tab's page: the view model filled from the services, and the screen over it.

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/route_def.h"

class QWidget;
class ServiceLocator;

void registerInvoiceTabPages(TabPageFactories& pages);
QWidget* createInvoiceScreen(ServiceLocator& locator, const PageRouteInfo& route);
