/*
 * Awaits tasks without values to their end, then rethrows only the earliest failure.
 */
#include "platform/async/when_all.h"

QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks)
{
    auto all = co_await async_detail::awaitAll(std::move(tasks));
    if (all.firstError)
        std::rethrow_exception(all.firstError);
}
