/*
 * Completes at once without suspending, so callers can await it as usual.
 */
#include "app/ui/shared/main/rate_in_app_store.h"

QCoro::Task<void> rateInAppStore()
{
    co_return;
}
