#pragma once

#include <optional>

#include <QString>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One photo, video or document stored for a patient (backend table "patient_images"); the file lies in
// the storage bucket "images". The media type is held as the stored text.
struct PatientImage {
    std::optional<qint64> id;
    qint64 officeId = 0;
    qint64 patientId = 0;
    DateTime createdAt;
    std::optional<QString> title;
    std::optional<QString> note;
    QString imagePath;
    std::optional<QString> imageUrl;
    QString mediaType = QStringLiteral("image"); // "video", "document"; photo rows come without it
    bool deleted = false;

    // Keep-on-null.
    struct Changes {
        std::optional<bool> deleted;
        std::optional<QString> imageUrl;
        std::optional<QString> title;
    };

    // Decrypts first. Ids read leniently (0 for a missing or unusable practice or patient); a missing or
    // unparsable created_at is the clock's current time. Throws RowReadError only for a deleted flag of
    // the wrong kind, FormatError for an undecryptable value.
    static PatientImage fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; encrypted.
    Row toJson() const;
    PatientImage copyWith(const Changes& changes) const;

    // The media type says so, or the path ends in ".pdf" (any case).
    bool isDocument() const;
    // The media type says so, or the path ends in ".mp4", ".mov", ".webm" or ".avi" (any case).
    bool isVideo() const;
};
