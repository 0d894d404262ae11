#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;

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
