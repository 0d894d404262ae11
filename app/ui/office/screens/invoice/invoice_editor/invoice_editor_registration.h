#pragma once

// The invoice editor page: its view model filled from the services, and the screen over it.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

QWidget* createInvoiceEditorScreen(ServiceLocator& locator, const PageRouteInfo& route);
