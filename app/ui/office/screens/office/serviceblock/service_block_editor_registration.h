#pragma once

// The service block editor (ServiceBlockEditorRoute): its view model filled from the services, and the page.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// Needs OfficeService, UniversalEntityService, UniversalOneToManyService, BackendClient and ToastService.
QWidget* createServiceBlockEditorScreen(ServiceLocator& locator, const PageRouteInfo& route);
