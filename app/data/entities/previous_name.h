#pragma once

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One entry of a patient's name history, oldest first in the patient's `previous_names`.
struct PreviousName {
    QString firstName;
    QString lastName;
    std::optional<DateTime> changedAt;

    // Names by their text form ("" for null); an encrypted name is decrypted, a malformed encrypted value
    // kept as it stands. Other decryption failures (another key, an altered value) are thrown.
    static PreviousName fromJson(const Row& entry);
    // "first last" without surrounding blanks.
    QString fullName() const;
};
