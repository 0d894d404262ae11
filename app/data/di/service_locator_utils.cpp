#include "app/data/di/service_locator_utils.h"

#include "app/data/di/service_locator.h"

QCoro::Task<void> initServiceLocator()
{
    co_await ServiceLocator::init();
    co_await getIt().allReady();
}
