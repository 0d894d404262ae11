/*
 * Builds the bank test page from the service locator. The view model receives functions instead of
 * services: each lambda holds a shared pointer and starts one of the small coroutines here, which
 * forwards to the service.
 */
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_registration.h"

#include "app/data/billing/bank_api_debug_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_screen.h"

namespace {

// Like its neighbours, takes the service by value: the copy lives in the coroutine frame and keeps
// the service alive across the wait, even if the lambda that started it is gone.
QCoro::Task<std::optional<qint64>> officeIdOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeIdOrNull();
}

QCoro::Task<std::optional<BankApiDummy>> latestDummy(std::shared_ptr<BankApiDebugService> bank, qint64 officeId)
{
    co_return co_await bank->loadLatestDummy(officeId);
}

QCoro::Task<void> storeDummy(std::shared_ptr<BankApiDebugService> bank, qint64 officeId, Row payload)
{
    co_await bank->saveDummy(officeId, std::move(payload));
}

QCoro::Task<BankFetchCounts> fetchNow(std::shared_ptr<BankApiDebugService> bank, qint64 officeId)
{
    co_return co_await bank->triggerFetch(officeId);
}

} // namespace

QWidget* createBankApiDebugScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    BankApiDebugViewModel::Dependencies d;
    d.toasts = locator.getShared<ToastService>();
    // The role is read once, when the page is created; a later change does not reach this view
    // model.
    if (auto lock = locator.getSharedIfRegistered<AppLockService>())
        d.isAdministrator = lock->state().effectiveRole() == UserRole::admin;
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    d.getOfficeId = [office] { return officeIdOf(office); };
    // The three bank functions are set together or not at all.
    if (auto bank = locator.getSharedIfRegistered<BankApiDebugService>()) {
        d.loadLatestDummy = [bank](qint64 id) { return latestDummy(bank, id); };
        d.saveDummy = [bank](qint64 id, Row payload) { return storeDummy(bank, id, std::move(payload)); };
        d.triggerFetch = [bank](qint64 id) { return fetchNow(bank, id); };
    }
    // Passed as a bare pointer, so the clock must outlive the view model.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    return new BankApiDebugScreen(std::make_shared<BankApiDebugViewModel>(std::move(d)));
}
