#pragma once

// The bank booking page: its view model filled from the services, and the screen over it.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

QWidget* createBankTransactionDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
