/*
 * Decides from the session or the arguments record whether a route may open. The two session
 * guards share sessionOrNone(), which turns a missing reader or a throwing one into "no session",
 * and so into the login route.
 */
#include "app/ui/office/navigation/route_guards.h"

#include "app/ui/office/navigation/routes.h"

namespace {

std::optional<AuthSession> sessionOrNone(const SessionReader& read)
{
    if (!read)
        return std::nullopt;
    try {
        return read();
    } catch (...) {
        // An unreadable session is no session.
        return std::nullopt;
    }
}

} // namespace

std::optional<PageRouteInfo> AuthGuard::operator()(const PageRouteInfo& /*requested*/) const
{
    if (sessionOrNone(currentSession_))
        return std::nullopt;
    // Returned by value as PageRouteInfo; route structs add no data members, so the conversion
    // loses nothing.
    return LoginRoute();
}

std::optional<PageRouteInfo> OfficeGuard::operator()(const PageRouteInfo& /*requested*/) const
{
    const std::optional<AuthSession> session = sessionOrNone(currentSession_);
    if (!session)
        return LoginRoute();
    const Row& metadata = session->user.appMetadata;
    if (metadata.is_object()) {
        const auto officeId = metadata.find("office_id");
        // A null office_id counts as absent, whereas 0 passes.
        if (officeId != metadata.end() && !officeId->is_null())
            return std::nullopt;
    }
    return NoOfficeRoute();
}

std::optional<PageRouteInfo> RequiredArgsGuard::operator()(const PageRouteInfo& requested) const
{
    if (requested.args)
        return std::nullopt;
    // MainScaffold carries no record, so putting it behind this guard would redirect it to itself.
    return MainScaffold();
}
