#pragma once

// The composition root: the one place that knows every service of the application, builds each with its
// collaborators and registers it, in a fixed order (an eager service may use only what stands above it, a
// lazy one what exists by its first lookup). Services and view models never look the locator up.

#include <QCoro/QCoroTask>

#include "app/data/di/app_environment.h"

#include "app/data/di/service_locator.h" // getIt()

// The first registration: the user-message channel every later service may use.
void provideLogging(ServiceLocator& locator);

// Fills `locator` with every service of the application on what `environment` gives (its backend client
// and preferences must be set). Exceptions of a constructor or of the database set-up propagate; what was
// registered before stays (reset() before trying again). Takes the environment by value: it is used after
// the first suspension.
QCoro::Task<void> registerAppServices(ServiceLocator& locator, AppEnvironment environment);

// registerAppServices over getIt(), then waits until every asynchronously created service is ready.
QCoro::Task<void> initServiceLocator(AppEnvironment environment);
