#pragma once

// The one place that names every screen's page builder. A screen's registration header offers its
// factory (createXScreen(ServiceLocator&, const PageRouteInfo&)); its route's entry here builds the page
// through it. The composition root hands this table to the router.

#include <QList>

#include "app/ui/office/navigation/route_def.h"

// The application's routes in declaration order; MainScaffold (with CalendarRoute) is the initial route.
const QList<RouteDef>& appRouteTable();
