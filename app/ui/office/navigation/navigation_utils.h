#pragma once

// Shorthand navigation from a widget: each resolves the router whose page holds `context` (the root
// router for widgets outside any page, such as overlays) and fails with StateError when there is none.

#include <optional>

#include <QCoro/QCoroTask>
#include <QVariant>

#include "app/ui/office/navigation/page_route_info.h"

class AppRouter;
class QWidget;

AppRouter& routerOf(const QWidget* context);

// Brings an open instance of the route to the top, or opens it.
void navigate(const QWidget* context, PageRouteInfo route);
// Opens the route on top; completes with the result it is popped with.
QCoro::Task<std::optional<QVariant>> pushRoute(const QWidget* context, PageRouteInfo route);
// Pops the top route with `result`.
void popOnce(const QWidget* context, std::optional<QVariant> result = std::nullopt);
