#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One statutory-insurance billing run (backend table "gkv_billing_run"; not encrypted): prescriptions
// billed together to one insurer, with totals in cents and its state as the stored text.
struct GkvBillingRun {
    std::optional<qint64> id;
    qint64 officeId = 0;
    DateTime createdAt;
    QString insurerName;
    std::optional<QString> insurerIk;
    QStringList prescriptionIds;
    qint64 totalCents = 0;
    qint64 coPaymentCents = 0;
    QString status = QStringLiteral("created"); // "submitted", "paid", "rejected"
    bool deleted = false;

    // A missing created_at is the clock's current time; prescription_ids other than a list read as none.
    // Throws RowReadError for a created_at that is no ISO-8601 text, and for values of the wrong kind.
    static GkvBillingRun fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included.
    Row toJson() const;

    // "GKV-12"; "GKV-?" before the run is stored.
    QString runNumber() const;
};
