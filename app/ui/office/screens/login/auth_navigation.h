#pragma once

// What the pages around the sign-in do with the root router, so that tests can record it.

#include <functional>

#include <QList>

#include "app/ui/office/navigation/page_route_info.h"

struct AuthNavigation {
    // Replaces the whole stack.
    std::function<void(QList<PageRouteInfo>)> replaceAll;
    // Goes back one page; false when there is nothing to go back to.
    std::function<bool()> pop;

    // Over AppRouter::root() at the time of each call.
    static AuthNavigation rootRouter();
};
