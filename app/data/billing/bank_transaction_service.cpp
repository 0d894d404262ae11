/*
 * Passes observation straight to the entity service and writes assignments as partial updates that
 * name only the columns to change. Each write returns false before reaching the service when the
 * booking has no id. Taking an assignment back and setting a booking aside share clearLinks and
 * differ only in the status they pass.
 */
#include "app/data/billing/bank_transaction_service.h"

#include <utility>

#include "app/data/services/universal/universal_entity_service.h"

BankTransactionServiceImpl::BankTransactionServiceImpl(std::shared_ptr<UniversalEntityService> entities)
    : entities_(std::move(entities))
{
}

Stream<std::vector<BankTransaction>> BankTransactionServiceImpl::observeBankTransactions()
{
    return entities_->observe<BankTransaction>();
}

Stream<std::optional<BankTransaction>> BankTransactionServiceImpl::observeBankTransaction(qint64 id)
{
    return entities_->observeById<BankTransaction>(id);
}

QCoro::Task<bool> BankTransactionServiceImpl::assignInvoice(BankTransaction transaction, Invoice invoice)
{
    if (!transaction.id || !invoice.id)
        co_return false;
    Row fields = Row::object();
    fields["matched_invoice_id"] = *invoice.id;
    // The key is set even when the invoice has no number, so that null replaces a number left by
    // an earlier assignment.
    fields["matched_public_invoice_number"] =
        invoice.publicInvoiceNumber ? Row(invoice.publicInvoiceNumber->toStdString()) : Row(nullptr);
    co_return co_await entities_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
}

// The coroutine keeps the bare status pointer, so the text must outlive it. Both callers pass
// string literals, which live for the whole program.
QCoro::Task<bool> BankTransactionServiceImpl::clearLinks(BankTransaction transaction, const char* status)
{
    if (!transaction.id)
        co_return false;
    Row fields = Row::object();
    fields["invoice_id"] = nullptr;
    fields["matched_invoice_id"] = nullptr;
    fields["matched_public_invoice_number"] = nullptr;
    fields["matching_status"] = status;
    co_return co_await entities_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
}

QCoro::Task<bool> BankTransactionServiceImpl::unassignInvoice(BankTransaction transaction)
{
    co_return co_await clearLinks(std::move(transaction), "unmatched");
}

QCoro::Task<bool> BankTransactionServiceImpl::markAsOtherOutput(BankTransaction transaction)
{
    co_return co_await clearLinks(std::move(transaction), "other_output");
}
