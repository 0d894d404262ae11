#pragma once

// The legal, gap-free public number of an invoice. The backend decides it (database function
// "assign_public_invoice_number"): the practice's counter, given once per invoice; the application only
// receives an opaque text.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

class InvoiceNumberService {
public:
    virtual ~InvoiceNumberService() = default;
    // The invoice's number, trimmed; the same number again for an invoice that has one. None for an empty
    // answer or any failure (logged as "❌ assign_public_invoice_number: " + the error); never throws.
    virtual QCoro::Task<std::optional<QString>> assign(qint64 invoiceId) = 0;
};

class InvoiceNumberServiceImpl final : public InvoiceNumberService {
public:
    explicit InvoiceNumberServiceImpl(std::shared_ptr<BackendClient> client);

    QCoro::Task<std::optional<QString>> assign(qint64 invoiceId) override;

private:
    std::shared_ptr<BackendClient> client_;
};
