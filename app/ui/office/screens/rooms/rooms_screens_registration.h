#pragma once

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// The rooms list; the practice page shows it below the meetings.
QWidget* createRoomsScreen(ServiceLocator& locator, const PageRouteInfo& route);
