#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/clearable.h"
#include "app/data/entities/therapist_role.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// A person whose calendar the practice plans (backend table "therapist"): contact data, calendar colour,
// roles (see therapist_role.h), offered service blocks, the rotation of the working hours, the unlock PIN
// and the calendar-feed token. Scheduling mode and gender are held as the stored texts.
struct Therapist {
    std::optional<qint64> id;
    QString firstName;
    QString lastName;
    qint64 color = 0; // index into the palette of getColor
    std::optional<QString> imageUrl;
    std::optional<QString> phoneNumber;
    std::optional<QString> email;
    std::optional<qint64> vacationDays;
    // The app lock writes the PIN columns itself; toJson never sends them.
    std::optional<QString> unlockPinHash;
    std::optional<QString> unlockPinSalt;
    std::optional<DateTime> unlockPinUpdatedAt;
    qint64 officeId = 0;
    std::optional<DateTime> createdAt; // read, never written
    std::optional<QString> roles;           // comma-separated stored role values
    std::optional<QString> serviceBlockIds; // comma-separated ids
    std::optional<QString> schedulingMode;
    std::optional<QString> gender;
    std::optional<QString> calendarFeedToken;
    std::optional<qint64> rotationWeeks;         // null counts as 1
    std::optional<DateTime> rotationAnchorDate;  // a calendar date, local midnight when read from a date text
    bool active = true;
    bool deleted = false;

    // In field order. The names keep on null; the others are clearable.
    struct Changes {
        std::optional<QString> firstName;
        std::optional<QString> lastName;
        Clearable<QString> phoneNumber;
        Clearable<QString> email;
        Clearable<qint64> vacationDays;
        Clearable<QString> unlockPinHash;
        Clearable<QString> unlockPinSalt;
        Clearable<DateTime> unlockPinUpdatedAt;
        Clearable<QString> roles;
        Clearable<QString> serviceBlockIds;
        Clearable<QString> gender;
    };

    // Decrypts last name, e-mail and phone number first. Throws RowReadError on a value of the wrong kind
    // (timestamps and the anchor date are lenient); FormatError for an undecryptable value.
    static Therapist fromJson(const Row& row);
    // 18 keys, "id" included, without the PIN columns and "created_at"; "rotation_weeks" 1 when unset, the
    // anchor as "YYYY-MM-DD" of its own calendar date. Encrypted.
    Row toJson() const;
    Therapist copyWith(const Changes& changes) const;

    // The palette colour of `color`; indexes outside 0-9 wrap around the palette.
    QColor getColor() const;
    // "first last", trimmed.
    QString formattedName() const;

    QList<TherapistRole> roleList() const;
    bool isPhysiotherapist() const;
    bool isHeilpraktiker() const;
    bool isSportTherapist() const;
    // Physiotherapist or sport therapist.
    bool hasPhysioTreatments() const;
    // The ids in `serviceBlockIds` that parse as integers.
    QSet<qint64> serviceBlockIdSet() const;
    // The ids de-duplicated, ascending, joined by ","; none for no ids.
    static std::optional<QString> encodeServiceBlockIds(const QList<qint64>& ids);
};
