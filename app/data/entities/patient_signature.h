#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One thing a patient submitted or signed on the questionnaire device (backend table
// "patient_signature"). `documentType` says what: the submissions "questionnaire", "anamnese" and
// "complaint_proposal" carry `proposedData` and a review state and have no signature image; the signed
// documents "datenschutz", "einwilligung" and "honorarvereinbarung" carry the signature image in bucket
// "signatures" and the archived PDF, and neither proposed data nor review state.
struct PatientSignature {
    std::optional<qint64> id;
    qint64 officeId = 0;
    qint64 patientId = 0;
    QString documentType;
    QString documentVersion = QStringLiteral("1.0");
    QString storagePath; // empty for submissions
    std::optional<QString> documentPdfPath;
    std::optional<Row> proposedData; // a map when set
    std::optional<QString> reviewStatus; // "pending", "new", "accepted", "rejected"
    DateTime signedAt;
    DateTime createdAt;
    bool deleted = false;

    // Decrypts first. office_id and patient_id are integers or integer texts and required; proposed_data
    // is a map or a text holding one (JSON null gives none; another kind of value none); missing or
    // unparsable timestamps are the clock's current time. Throws RowReadError for the ids, for a
    // proposed_data text that is not a JSON map, and for a deleted flag of the wrong kind; FormatError
    // for an undecryptable value.
    static PatientSignature fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; "proposed_data" and "review_status" only when set; encrypted.
    Row toJson() const;
    // With the new review state (null clears it); everything else unchanged.
    PatientSignature copyWith(const std::optional<QString>& newReviewStatus) const;

    // The staff's corrected anamnesis as a new record: "anamnese", version "1.0", no file, review state
    // "new", signed and created at `now`.
    static PatientSignature anamneseRecord(qint64 officeId, qint64 patientId, Row answers, const DateTime& now);
};
