#pragma once

// The one sign-out of the application. In this order, stopping at the first failure: the device is marked
// signed out and its registry stopped (when registered), the generic table services drop their channels,
// timers and live lists (each when registered), the backend session ends with the given scope,
// every local table is emptied (the database file stays open), the orchestrator's base-load flag is reset
// and the invoice seen-state cleared (each when registered), and the root router, when there is one, shows
// the login page. Success and failure are logged and told by a toast over the root router's view; the call
// itself never fails.
//
// While it runs, the sign-out overlay covers the root router's window; one at most, also when a second
// sign-out starts meanwhile (the first one to end removes it).

#include <QCoro/QCoroTask>
#include <QPointer>

#include "app/data/services/device/device_registry_service.h"
#include "platform/backend/auth_session.h"

class AppRouter;
class LogoutOverlayView;
class ServiceLocator;

// Over the application's locator and root router.
QCoro::Task<void> logoutSupabase(SignOutScope scope = SignOutScope::Global);
// Over `locator`; `router` is the root router (none: no navigation and no toast).
QCoro::Task<void> logoutSupabase(ServiceLocator& locator, QPointer<AppRouter> router, SignOutScope scope);

// The sign-out overlay while it is shown; null otherwise.
LogoutOverlayView* shownLogoutOverlay();

// What the device registry needs of the application: a remote sign-out runs logoutSupabase while a root
// router exists.
DeviceRegistryService::Environment deviceRegistryEnvironment();
