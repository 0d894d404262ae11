#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QString>

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// One entry of a route table; the composition root hands the router its table.
struct RouteDef {
    // Builds the route's screen from its route object (the arguments record, where it has one).
    using PageBuilder = std::function<QWidget*(const PageRouteInfo& route)>;

    QString name;
    bool authGuard = false;
    bool officeGuard = false;
    bool requiredArgsGuard = false;
    // Child routes shown inside this route's page (the main scaffold's tabs); they run this route's guards.
    QList<RouteDef> children;
    bool initial = false;
    // Empty while the screen is not built: the router shows a placeholder page naming the route.
    PageBuilder page;
};

// The scaffold's tab pages by route name, each built over the service locator when its tab is first shown.
// Each screen folder adds its tabs through one registration function; the route table attaches them.
using TabPageFactory = std::function<QWidget*(ServiceLocator& locator, const PageRouteInfo& route)>;
using TabPageFactories = QHash<QString, TabPageFactory>;
