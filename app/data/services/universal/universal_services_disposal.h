#pragma once

#include <QCoro/QCoroTask>

class ServiceLocator;

// Ends the channels, timers and live lists of the generic entity, association and one-to-many services
// that are registered: before a sign-out, and before the cache of another account is cleared.
QCoro::Task<void> disposeUniversalServices(ServiceLocator& locator);
