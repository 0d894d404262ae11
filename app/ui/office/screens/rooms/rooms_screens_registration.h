#pragma once

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/navigation/route_def.h"

class QWidget;
class ServiceLocator;

QWidget* createRoomsScreen(ServiceLocator& locator, const PageRouteInfo& route);
// Until the practice screen has its tabs, the rooms list is the page of the "Praxis" tab (a page that
// another registration put there first stays).
void registerRoomsTabPage(TabPageFactories& pages);
