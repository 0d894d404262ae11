#include "app/utils/unsaved_changes_guard.h"

namespace {

std::shared_ptr<const DiscardGuard>& activeGuard()
{
    static std::shared_ptr<const DiscardGuard> guard;
    return guard;
}

} // namespace

void setActiveDiscardGuard(std::shared_ptr<const DiscardGuard> guard)
{
    activeGuard() = std::move(guard);
}

void clearActiveDiscardGuard(const std::shared_ptr<const DiscardGuard>& guard)
{
    if (activeGuard() == guard)
        activeGuard().reset();
}

QCoro::Task<bool> confirmDiscardIfNeeded()
{
    // Held for the whole question: the page may clear the slot while its dialog is open.
    const std::shared_ptr<const DiscardGuard> guard = activeGuard();
    if (!guard || !*guard)
        co_return true;
    co_return co_await (*guard)();
}
