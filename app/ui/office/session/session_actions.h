#pragma once

// The application's sign-out as the session listener and the screens reach it. The composition root owns
// the sign-out (it knows every service one tears down) and registers it here; the screens' factories hand
// it on to their view models.

#include <functional>

#include <QCoro/QCoroTask>

#include "platform/backend/auth_session.h"

class ServiceLocator;

struct SessionActions {
    // The one sign-out: it never fails and ends on the login page.
    std::function<QCoro::Task<void>(SignOutScope scope)> signOut;
};

// A sign-out with `scope` through the actions registered in `locator`, looked up when it runs, so a page
// built before the registration still signs out.
std::function<QCoro::Task<void>()> registeredSignOut(ServiceLocator& locator,
                                                     SignOutScope scope = SignOutScope::Global);
