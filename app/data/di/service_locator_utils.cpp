/*
 * Registration comes first because allReady() waits only for entries that already exist.
 */
#include "app/data/di/service_locator_utils.h"

#include "app/data/di/app_environment.h"
#include "app/data/di/service_locator.h"

QCoro::Task<void> initServiceLocator(AppEnvironment environment)
{
    co_await ServiceLocator::init(std::move(environment));
    co_await getIt().allReady();
}
