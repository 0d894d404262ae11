#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One line of an invoice (backend table "invoice_item"). Money in integer euro cents; the total is kept
// as stored, never recomputed.
struct InvoiceItem {
    std::optional<qint64> id;
    qint64 invoiceId = 0;
    qint64 officeId = 0;
    std::optional<qint64> appointmentId;
    QString description;
    qint64 quantity = 1;
    qint64 unitPriceCents = 0;
    qint64 totalCents = 0;
    DateTime createdAt;
    bool deleted = false;

    // Decrypts first. Numbers and numeric texts are truncated to integers (2.7 gives 2); unusable
    // quantity and prices take their defaults. Throws RowReadError without a usable invoice_id or
    // office_id or for a deleted flag of the wrong kind, FormatError for an undecryptable value.
    static InvoiceItem fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; encrypted.
    Row toJson() const;
};
