#include "app/ui/office/navigation/navigation_utils.h"

#include "app/ui/office/navigation/app_router.h"
#include "platform/errors/errors.h"

AppRouter& routerOf(const QWidget* context)
{
    if (AppRouter* router = AppRouter::of(context))
        return *router;
    if (AppRouter* router = AppRouter::root())
        return *router;
    throw StateError(QStringLiteral("No router is there to navigate with."));
}

void navigate(const QWidget* context, PageRouteInfo route)
{
    routerOf(context).navigate(std::move(route));
}

QCoro::Task<std::optional<QVariant>> pushRoute(const QWidget* context, PageRouteInfo route)
{
    return routerOf(context).push(std::move(route));
}

void popOnce(const QWidget* context, std::optional<QVariant> result)
{
    routerOf(context).pop(std::move(result));
}
