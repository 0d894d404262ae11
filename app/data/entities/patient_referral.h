#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A person a patient recommended to the practice (backend table "patient_referral"), with the flag staff
// set once the person was contacted ("Kontaktiert", otherwise "Offen").
struct PatientReferral {
    std::optional<qint64> id;
    std::optional<DateTime> createdAt; // read, never written
    qint64 officeId = 0;
    qint64 patientId = 0; // who gave the recommendation
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    bool contacted = false;
    bool deleted = false;

    // Decrypts first. Throws RowReadError when office_id or patient_id is no JSON integer or a text or
    // flag is of the wrong kind; FormatError for an undecryptable value.
    static PatientReferral fromJson(const Row& row);
    // Keys in field order, "id" included, "created_at" left out; encrypted.
    Row toJson() const;
};
