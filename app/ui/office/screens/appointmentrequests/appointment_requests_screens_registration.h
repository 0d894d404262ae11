/*
 * Declares the factory for the requests page, which takes the service locator.
 */
#pragma once

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

QWidget* createAppointmentRequestsScreen(ServiceLocator& locator, const PageRouteInfo& route);
