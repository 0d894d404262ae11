#pragma once

#include <optional>

#include <QString>

#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A patient waiting for appointments (backend table "waitlist_entries"), with urgency, preferred therapist,
// wished appointment length and availability, for a limited number of days.
struct WaitlistEntry {
    std::optional<qint64> id;
    DateTime createdAt = DateTime::fromMicrosecondsSinceEpoch(0); // kept in the zone it was read in
    qint64 officeId = 0;
    qint64 patientId = 0;
    std::optional<qint64> preferredTherapistId;
    QString urgency = QStringLiteral("normal"); // "normal" or "high"
    qint64 durationDays = 14; // calendar days on the list, the day of creation included
    std::optional<qint64> appointmentMinutes;
    QString note;
    QString availabilityText;
    QString availabilitySlots = QStringLiteral("[]"); // JSON text of the structured availability
    bool deleted = false;

    // In field order. The preferred therapist and the appointment length are clearable; the rest keep on
    // null.
    struct Changes {
        std::optional<qint64> officeId;
        std::optional<qint64> patientId;
        Clearable<qint64> preferredTherapistId;
        std::optional<QString> urgency;
        std::optional<qint64> durationDays;
        Clearable<qint64> appointmentMinutes;
        std::optional<QString> note;
        std::optional<QString> availabilityText;
    };

    // Decrypts note, availability text and slots first. Throws RowReadError without office_id or
    // patient_id, for a created_at that is no ISO-8601 text and for a value of the wrong kind; FormatError
    // for an undecryptable value.
    static WaitlistEntry fromJson(const Row& row);
    // Encrypted. Throws FormatError when `availabilitySlots` is not JSON (an empty text is the empty list),
    // so that the write fails rather than storing slots nobody can read.
    Row toJson() const;
    WaitlistEntry copyWith(const Changes& changes) const;

    // Local midnight of the last day on the list: durationDays - 1 days after the creation date (as
    // `createdAt` holds it).
    DateTime expiresAt() const;
    // The last day lies before today.
    bool isExpired(const Clock& clock = Clock::system()) const;
    // `urgency` is exactly "high".
    bool isHighUrgency() const;
};
