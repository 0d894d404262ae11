#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One letter handed to the backend's letter service (backend table "letter_dispatch"); built by the
// application only from rows. Type, registered option, status and mode are held as the stored texts.
struct LetterDispatch {
    std::optional<qint64> id;
    DateTime createdAt = DateTime().toLocal(); // the start of the epoch when the row has none
    qint64 officeId = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> sentEmailId;
    std::optional<qint64> invoiceId;
    QString letterType = QStringLiteral("other");
    QString subject;
    QString recipientName;
    qint64 pages = 0;
    QString registered = QStringLiteral("none");
    qint64 costCents = 0;
    qint64 priceCents = 0;
    QString status = QStringLiteral("queued");
    std::optional<QString> providerJobId;
    QString providerMode = QStringLiteral("live");
    std::optional<QString> errorMessage;
    std::optional<QString> billedPeriod;
    bool deleted = false;

    // Decrypts first. Throws RowReadError without office_id, on an unparsable created_at or on a value of
    // the wrong kind; FormatError for an undecryptable value.
    static LetterDispatch fromJson(const Row& row);
    // Keys in field order, "id" included; encrypted.
    Row toJson() const;

    // Exact comparisons: "SENT" is neither.
    bool isSent() const { return status == u"sent"; }
    bool isFailed() const { return status == u"failed"; }
};
