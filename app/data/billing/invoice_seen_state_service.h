#pragma once

// Which invoices and prescriptions the user has already seen in each list of the billing screens, kept
// in the local table `invoice_seen_state` (one row per list, the seen ids as a JSON array). The table is
// not part of the mirrored schema: the service creates it on first use, and emptying all tables at
// sign-out empties it too. The state is per device and never synchronised.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include "platform/reactive/stream.h"
#include "platform/reactive/subjects.h"
#include "platform/time/clock.h"

class AppDatabase;

// The four lists' seen ids, in the order of the bucket keys below.
struct InvoiceSeenStateSnapshot {
    QSet<qint64> abrechenbarCompleted;
    QSet<qint64> abrechenbarStale;
    QSet<qint64> waitingForPaymentOpenInvoices;
    QSet<qint64> completedPaidInvoices;

    bool operator==(const InvoiceSeenStateSnapshot&) const = default;

    // The one shared value with four empty sets.
    static const InvoiceSeenStateSnapshot& empty();
};

class InvoiceSeenStateService {
public:
    // The lists, each one row (`bucket_key`).
    static const QString kAbrechenbarCompleted;           // "abrechenbar_completed"
    static const QString kAbrechenbarStale;               // "abrechenbar_stale"
    static const QString kWaitingForPaymentOpenInvoices;  // "waiting_for_payment_open_invoices"
    static const QString kCompletedPaidInvoices;          // "completed_paid_invoices"

    // Starts with nothing seen; touches the database only on first use. The clock stamps `updated_at`.
    explicit InvoiceSeenStateService(std::shared_ptr<AppDatabase> database, const Clock& clock = Clock::system());

    // The first call creates the table when it is missing and reads every row; later calls do nothing.
    // Database errors are passed on (and the next call tries again).
    QCoro::Task<void> ensureLoaded();
    bool isLoaded() const { return loaded_; }

    // Once loaded: the current snapshot first, then every one published. Starts the loading itself.
    Stream<InvoiceSeenStateSnapshot> observeSnapshot();
    InvoiceSeenStateSnapshot snapshot() const { return current_; }

    // Each list's ids are compared as a set (order and duplicates do not matter); an equal set writes and
    // publishes nothing. Database errors are passed on.
    QCoro::Task<void> markAbrechenbarSeen(QList<qint64> completedIds, QList<qint64> staleIds);
    QCoro::Task<void> markOpenInvoicesSeen(QList<qint64> invoiceIds);
    QCoro::Task<void> markPaidInvoicesSeen(QList<qint64> invoiceIds);

    // Forgets everything seen: every row of the table and the state held (sign-out); publishes the empty
    // snapshot.
    QCoro::Task<void> clearAll();

    // The ids seen in the list; empty before loading and for a list without a row. A stored text that is
    // not a JSON array counts as nothing seen; numbers count by their integer part, numeric texts by their
    // value, anything else is skipped.
    QSet<qint64> seenIds(const QString& bucketKey) const;

private:
    QCoro::Task<void> markBucket(const QString& bucketKey, QList<qint64> ids);
    void publish(InvoiceSeenStateSnapshot snapshot);

    std::shared_ptr<AppDatabase> database_;
    const Clock& clock_;
    InvoiceSeenStateSnapshot current_;
    // None until loaded; then every published snapshot.
    BehaviorSubject<std::optional<InvoiceSeenStateSnapshot>> published_{std::nullopt};
    bool loaded_ = false;
};
