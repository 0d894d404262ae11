#pragma once

// The router's guards: functions of the requested route that let it open (nothing) or name the route to
// open instead. A guard never throws for a missing session.

#include <functional>
#include <optional>

#include "app/ui/office/navigation/page_route_info.h"
#include "platform/backend/auth_session.h"

using RouteGuard = std::function<std::optional<PageRouteInfo>(const PageRouteInfo& requested)>;
// The backend client's current session.
using SessionReader = std::function<std::optional<AuthSession>()>;

// Signed in, or to LoginRoute.
class AuthGuard {
public:
    explicit AuthGuard(SessionReader currentSession) : currentSession_(std::move(currentSession)) {}
    std::optional<PageRouteInfo> operator()(const PageRouteInfo& requested) const;

private:
    SessionReader currentSession_;
};

// Signed in (or to LoginRoute) and a member of a practice: "office_id" present in the user's application
// metadata, whatever its value (0 too), or to NoOfficeRoute.
class OfficeGuard {
public:
    explicit OfficeGuard(SessionReader currentSession) : currentSession_(std::move(currentSession)) {}
    std::optional<PageRouteInfo> operator()(const PageRouteInfo& requested) const;

private:
    SessionReader currentSession_;
};

// Opened with an arguments record, or to MainScaffold. The record's fields are not looked at.
class RequiredArgsGuard {
public:
    std::optional<PageRouteInfo> operator()(const PageRouteInfo& requested) const;
};
