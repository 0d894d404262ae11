#pragma once

// The one sign-out of the application. In this order, stopping at the first failure: the device is marked
// signed out and its registry stopped (when registered), the backend session ends with the given scope,
// and every local table is emptied (the database file stays open). Success and failure are logged and,
// when a window is given, told by a toast; the call itself never fails.
//
// Later steps of the full sequence join here as their services arrive: the sign-out overlay, disposing
// the generic table services, resetting the orchestrator's base-load flag, clearing the invoice seen-state
// and replacing the route stack with the login route.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "platform/backend/auth_session.h"

class ServiceLocator;

// Over the application's locator, without a window for the toasts.
QCoro::Task<void> logoutSupabase(SignOutScope scope = SignOutScope::Global);
// Over `locator`; the toasts appear over `rootContext` while it exists.
QCoro::Task<void> logoutSupabase(ServiceLocator& locator, SignOutScope scope, QPointer<QWidget> rootContext);
