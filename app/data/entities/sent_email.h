#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One e-mail the practice sent, or tried, held or skipped sending (backend table "sent_email"). The
// application builds it only from rows; status and provider are held as the stored texts.
struct SentEmail {
    std::optional<qint64> id;
    DateTime createdAt;
    DateTime updatedAt;
    std::optional<DateTime> sentAt;
    qint64 officeId = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> appointmentId;
    std::optional<qint64> prescriptionId;
    QString templateIdentifier;
    std::optional<QString> templateTitle;
    QString recipientEmail;
    std::optional<QString> senderEmail;
    QString subject;
    QString body;
    QString status = QStringLiteral("sent"); // also "queued", "pending", "failed", "ignored", "suppressed", "skipped"
    QString provider = QStringLiteral("resend");
    std::optional<QString> providerMessageId;
    std::optional<QString> errorMessage;
    Row metadata = Row::object(); // always a map
    // What a mailing job prepared this mail for ("birthday:12:2027"): one mail per patient, kind and occasion.
    std::optional<QString> jobKey;
    bool deleted = false;

    // Decrypts first. Ids and office_id read leniently (office_id 0 when missing or unusable); missing
    // or unparsable timestamps of creation and change are the clock's current time; metadata that is no
    // map is an empty map. Throws RowReadError only for a deleted flag of the wrong kind, FormatError for
    // an undecryptable value.
    static SentEmail fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; encrypted.
    Row toJson() const;
};
