#pragma once

// The practice master-data editor (OfficeDetailRoute): its view model filled from the services, and the page.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// Needs OfficeService, UniversalEntityService and ToastService; AddressService when registered.
QWidget* createOfficeDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
