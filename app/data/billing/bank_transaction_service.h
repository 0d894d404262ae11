#pragma once

// The practice's bank bookings as the backend's import left them, and the user's hand on them: assigning
// a booking to an invoice, taking the assignment back, or setting it aside as other income.

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "platform/reactive/stream.h"

class UniversalEntityService;

class BankTransactionService {
public:
    virtual ~BankTransactionService() = default;

    virtual Stream<std::vector<BankTransaction>> observeBankTransactions() = 0;
    virtual Stream<std::optional<BankTransaction>> observeBankTransaction(qint64 id) = 0;
    // False when either has no id or the write failed. Leaves `matching_status` and `invoice_id` as
    // they are.
    virtual QCoro::Task<bool> assignInvoice(BankTransaction transaction, Invoice invoice) = 0;
    // Clears the three link columns (stored as nulls) and sets the status "unmatched".
    virtual QCoro::Task<bool> unassignInvoice(BankTransaction transaction) = 0;
    // As unassignInvoice, with the status "other_output".
    virtual QCoro::Task<bool> markAsOtherOutput(BankTransaction transaction) = 0;
};

class BankTransactionServiceImpl final : public BankTransactionService {
public:
    explicit BankTransactionServiceImpl(std::shared_ptr<UniversalEntityService> entities);

    Stream<std::vector<BankTransaction>> observeBankTransactions() override;
    Stream<std::optional<BankTransaction>> observeBankTransaction(qint64 id) override;
    QCoro::Task<bool> assignInvoice(BankTransaction transaction, Invoice invoice) override;
    QCoro::Task<bool> unassignInvoice(BankTransaction transaction) override;
    QCoro::Task<bool> markAsOtherOutput(BankTransaction transaction) override;

private:
    QCoro::Task<bool> clearLinks(BankTransaction transaction, const char* status);

    std::shared_ptr<UniversalEntityService> entities_;
};
