#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One booking on the practice's bank account (backend table "bank_transaction", filled by the backend's
// bank import; not encrypted). The amount is in euros as a floating-point number, negative for money
// leaving the account; the matching state is held as the stored text.
struct BankTransaction {
    std::optional<qint64> id;
    DateTime createdAt;
    DateTime updatedAt;
    qint64 officeId = 0;
    QString externalId;
    std::optional<qint64> invoiceId;
    std::optional<qint64> matchedInvoiceId;
    std::optional<QString> matchedPublicInvoiceNumber;
    QString matchingStatus = QStringLiteral("unmatched"); // "matched", "amount_mismatch", "other_output"
    double amount = 0.0;
    QString currency = QStringLiteral("EUR");
    QString purpose;
    QString bookingText;
    std::optional<QString> counterpartyName;
    std::optional<QString> counterpartyIban;
    DateTime bookingDate;
    DateTime valueDate;
    QString hash;
    bool deleted = false;

    // Missing or unparsable timestamps are the clock's current time; the counterparty is also read from
    // the older keys "gegenkontoInhaber" and "gegenkontoIban"; only JSON true marks it deleted. Throws
    // RowReadError when office_id is no JSON integer, or id, invoice ids or amount are of the wrong kind.
    static BankTransaction fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; the counterparty only under its current keys.
    Row toJson() const;
};
