/*
 * Wraps the registered sign-out in a callable; the captured locator must outlive it.
 */
#include "app/ui/office/session/session_actions.h"

#include "app/data/di/service_locator.h"

std::function<QCoro::Task<void>()> registeredSignOut(ServiceLocator& locator, SignOutScope scope)
{
    return [&locator, scope] { return locator.get<SessionActions>().signOut(scope); };
}
