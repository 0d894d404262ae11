#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One invoice of the practice (backend table "invoice"). Money in integer euro cents; payer type, kind
// and state are held as the stored texts. `notes` holds the link metadata (see
// app/data/billing/invoice_metadata.h).
struct Invoice {
    std::optional<qint64> id;
    qint64 officeId = 0;
    qint64 patientId = 0;
    std::optional<qint64> prescriptionId;
    DateTime createdAt;
    std::optional<QString> publicInvoiceNumber; // null on drafts
    QString payerType = QStringLiteral("self_pay"); // "self_pay", "insurance", "accident_insurer"
    QString type = QStringLiteral("prescription"); // "prescription", "without_prescription", "no_show", "storno"
    QString status = QStringLiteral("open"); // "draft", "issued", "paid", "cancelled"; "open" when unset
    QString currency = QStringLiteral("EUR");
    qint64 totalCents = 0;
    std::optional<QString> notes;
    std::optional<DateTime> datevExportedAt;
    std::optional<DateTime> issuedAt;
    std::optional<QString> serviceDates; // JSON text of the billed days; null rather than empty
    bool deleted = false;

    // Decrypts first. office_id and patient_id are integers or integer texts and required; the total is
    // read by the money rule from "total_cents", else from the legacy euro key "total"; missing or
    // unparsable created_at is the clock's current time. Throws RowReadError for a missing id of the
    // practice or patient or a deleted flag of the wrong kind, FormatError for an undecryptable value.
    static Invoice fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included, "total" never; service_dates as the decoded list; encrypted.
    Row toJson() const;

    // The billed days as local midnights, in stored order with duplicates; entries that are no date are
    // dropped. None for a missing, malformed or date-less text.
    std::optional<QList<DateTime>> serviceDateList() const;
    // The text to store: a JSON array of "yyyy-MM-dd" in the given order; none for no dates.
    static std::optional<QString> encodeServiceDates(const QList<DateTime>& dates);

    // One money value as cents: null 0; a JSON integer as cents; another number as euros rounded to
    // cents (halves away from zero); a text (decimal comma allowed) as cents when whole, as euros when
    // decimal, else 0. Euro amounts beyond the cent range give 0.
    static qint64 parseMoneyToCents(const Row& value);
};
