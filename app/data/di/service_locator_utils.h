#pragma once

#include <QCoro/QCoroTask>

struct AppEnvironment;

// Fills the service locator (ServiceLocator::init) and waits until every asynchronously created service
// is ready.
QCoro::Task<void> initServiceLocator(AppEnvironment environment);
