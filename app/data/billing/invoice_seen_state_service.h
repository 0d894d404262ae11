#pragma once

// Which invoices and prescriptions the user has already seen in each list of the billing screens, kept
// in the local table `invoice_seen_state` (one row per list, the seen ids as a JSON array). The table is
// not part of the mirrored schema: the service creates it on first use, and emptying all tables at
// sign-out empties it too.

#include <memory>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

class AppDatabase;

class InvoiceSeenStateService {
public:
    // The lists, each one row (`bucket_key`).
    static const QString kAbrechenbarCompleted;           // "abrechenbar_completed"
    static const QString kAbrechenbarStale;               // "abrechenbar_stale"
    static const QString kWaitingForPaymentOpenInvoices;  // "waiting_for_payment_open_invoices"
    static const QString kCompletedPaidInvoices;          // "completed_paid_invoices"

    // Starts with nothing seen; touches the database only on first use.
    explicit InvoiceSeenStateService(std::shared_ptr<AppDatabase> database);

    // The first call creates the table when it is missing and reads every row; later calls do nothing.
    // Database errors are passed on (and the next call tries again).
    QCoro::Task<void> ensureLoaded();
    bool isLoaded() const { return loaded_; }

    // Forgets everything seen: every row of the table and the state held (sign-out).
    QCoro::Task<void> clearAll();

    // The ids seen in the list; empty before loading and for a list without a row. A stored text that is
    // not a JSON array counts as nothing seen; elements that are not integers are skipped.
    QSet<qint64> seenIds(const QString& bucketKey) const;

private:
    std::shared_ptr<AppDatabase> database_;
    QHash<QString, QSet<qint64>> seen_;
    bool loaded_ = false;
};
