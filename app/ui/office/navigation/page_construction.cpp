/*
 * Counts nested construction scopes and keeps a queue of work that waits for the outermost one to
 * end. The counter and the queue are process-wide and have no lock, so scopes and deferrals belong
 * on one thread.
 */
#include "app/ui/office/navigation/page_construction.h"

#include <vector>

#include "platform/errors/error_hook.h"

namespace {

int depth = 0;

std::vector<std::function<void()>>& deferred()
{
    static std::vector<std::function<void()>> work;
    return work;
}

} // namespace

PageConstruction::Scope::Scope()
{
    ++depth;
}

PageConstruction::Scope::~Scope()
{
    // With two nested scopes the inner end takes depth from 2 to 1 and leaves the queue alone; the
    // outer end reaches 0 and drains it.
    if (--depth > 0)
        return;
    // Work may defer more work (a listener that registers again): it runs in the same pass.
    while (!deferred().empty()) {
        // The batch is moved out first, since an item that opens a scope of its own can add to the
        // queue and would invalidate the iteration.
        std::vector<std::function<void()>> work = std::move(deferred());
        deferred().clear();
        for (const auto& item : work) {
            // An exception leaving a destructor would terminate the program; caught per item, it
            // also does not stop the items behind it.
            try {
                item();
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }
    }
}

bool PageConstruction::isConstructing()
{
    return depth > 0;
}

void PageConstruction::runAfterConstruction(std::function<void()> work)
{
    if (depth > 0)
        deferred().push_back(std::move(work));
    else
        work();
}
