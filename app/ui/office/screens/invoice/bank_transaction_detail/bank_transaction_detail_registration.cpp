/*
 * Fills the view model's dependencies from the route's arguments and the service locator, then
 * puts the screen over it. The bank service is optional: where it is registered it supplies the
 * booking's stream and both actions, which run through the two small coroutines here.
 */
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_registration.h"

#include "app/data/billing/bank_transaction_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_screen.h"

namespace {

// The service is taken by value, so the coroutine's frame keeps it alive until the call ends, even
// when the closure that started it is gone.
QCoro::Task<bool> assignBooking(std::shared_ptr<BankTransactionService> bank, BankTransaction t, Invoice invoice)
{
    co_return co_await bank->assignInvoice(std::move(t), std::move(invoice));
}

QCoro::Task<bool> markOther(std::shared_ptr<BankTransactionService> bank, BankTransaction t)
{
    co_return co_await bank->markAsOtherOutput(std::move(t));
}

} // namespace

QWidget* createBankTransactionDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const auto* found = route.argsAs<BankTransactionDetailRouteArgs>();
    const BankTransactionDetailRouteArgs args = found ? *found : BankTransactionDetailRouteArgs{};
    BankTransactionDetailViewModel::Dependencies d;
    // Missing route arguments or a missing id lead to transaction id 0.
    d.transactionId = args.bankTransactionId.value_or(0);
    if (args.initialTransaction)
        d.initialTransaction = *args.initialTransaction;
    d.invoices = locator.get<UniversalEntityService>().observe<Invoice>();
    d.prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    d.toasts = locator.getShared<ToastService>();
    // Without the service the actions stay empty, and the view model's runAction() answers false
    // for an empty action.
    if (auto bank = locator.getSharedIfRegistered<BankTransactionService>()) {
        d.transaction = bank->observeBankTransaction(d.transactionId);
        d.assignInvoice = [bank](BankTransaction t, Invoice invoice) { return assignBooking(bank, std::move(t), std::move(invoice)); };
        d.markAsOtherOutput = [bank](BankTransaction t) { return markOther(bank, std::move(t)); };
    }
    return new BankTransactionDetailScreen(std::make_shared<BankTransactionDetailViewModel>(std::move(d)));
}
