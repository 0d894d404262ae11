#pragma once

#include <optional>

#include <QString>

#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A span of days on which a therapist is away (backend table "therapist_absence"). The reason is German
// text (see absence_reason.h); `status` is null for an absence in force and "requested" for one a therapist
// asked for and that still has to be taken over.
struct TherapistAbsence {
    std::optional<qint64> id;
    qint64 therapistId = 0;
    qint64 officeId = 0;
    DateTime createdAt;
    DateTime startDate = DateTime::fromMicrosecondsSinceEpoch(0);
    DateTime endDate = DateTime::fromMicrosecondsSinceEpoch(0);
    QString reason;
    std::optional<QString> status;
    bool deleted = false;

    // In field order. Dates and reason keep on null; the status is clearable.
    struct Changes {
        std::optional<DateTime> startDate;
        std::optional<DateTime> endDate;
        std::optional<QString> reason;
        Clearable<QString> status;
    };

    // Decrypts the reason first. Missing values never fail: ids read 0, a missing creation time is the
    // clock's current time, missing dates are the epoch. Throws RowReadError for a value of the wrong kind
    // or a date that is no ISO-8601 text; FormatError for an undecryptable reason.
    static TherapistAbsence fromJson(const Row& row, const Clock& clock = Clock::system());
    // Encrypted.
    Row toJson() const;
    TherapistAbsence copyWith(const Changes& changes) const;
};
