#pragma once

// Cancels an issued invoice the way German bookkeeping wants it: the invoice keeps its amounts and is only
// marked "cancelled"; a storno invoice with the negated amounts, numbered like any invoice, takes it back,
// and the two point at each other through their link metadata. The appointments it billed become
// billable again.
//
// The steps run one after the other against the backend without a transaction around them, so a
// cancellation that fails half-way is completed by the next attempt instead of being repeated: the storno
// invoice that already cancels this invoice is taken up again (its items and number are added only when
// it lacks them), so a retry never makes a second storno invoice with a second legal number.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/invoice.h"
#include "platform/time/clock.h"

class InvoiceNumberService;
class UniversalEntityService;
class UniversalOneToManyService;

// Whether the invoice is a storno invoice (type "storno", in any case and with blanks around it).
bool isStornoInvoice(const Invoice& invoice);

// Either the storno invoice (success) or a German error text, never both.
struct InvoiceCancellationResult {
    static const QString kNotAssignable;      // "Die Rechnung konnte nicht zugeordnet werden."
    static const QString kStornoNotCreated;   // "Die Stornorechnung konnte nicht angelegt werden."
    static const QString kSourceNotMarked;    // "Die Rechnung konnte nicht als storniert markiert werden."
    static const QString kFailed;             // "Die Rechnung konnte nicht storniert werden."

    std::optional<Invoice> stornoInvoice;
    std::optional<QString> errorMessage;

    static InvoiceCancellationResult success(Invoice storno);
    static InvoiceCancellationResult failure(QString message);
    bool succeeded() const { return stornoInvoice.has_value(); }
};

class InvoiceCancellationService {
public:
    virtual ~InvoiceCancellationService() = default;

    // Why the invoice cannot be cancelled, none when it can: deleted, a storno invoice, already cancelled,
    // or neither issued nor paid (in this order).
    static std::optional<QString> blockedReason(const Invoice& invoice);

    // Never throws; a result without storno invoice carries the message for the user.
    virtual QCoro::Task<InvoiceCancellationResult> cancel(Invoice invoice) = 0;
};

class InvoiceCancellationServiceImpl final : public InvoiceCancellationService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities;  // invoices and appointments
        std::shared_ptr<UniversalOneToManyService> children; // invoice items
        std::shared_ptr<InvoiceNumberService> numbers;
        const Clock* clock = &Clock::system(); // the storno invoice's creation and issue time
    };

    explicit InvoiceCancellationServiceImpl(Dependencies dependencies);

    QCoro::Task<InvoiceCancellationResult> cancel(Invoice invoice) override;

private:
    Dependencies dependencies_;
};
