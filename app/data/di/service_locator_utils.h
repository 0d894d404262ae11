#pragma once

#include <QCoro/QCoroTask>

#include "app/data/di/app_environment.h"

// Fills the service locator (ServiceLocator::init) and waits until every asynchronously created service
// is ready.
QCoro::Task<void> initServiceLocator(AppEnvironment environment);
