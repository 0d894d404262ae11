#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One complaint of a patient (backend table "pain_areas") with its drawing of the painful areas: a map
// {"v": 1, "strokeWidth": 18, "strokes": [[{"x": .., "y": ..}, ..], ..]}, coordinates as fractions of the
// drawing area from its top-left corner. See ComplaintMapper for the points of a drawing.
struct Complaint {
    std::optional<qint64> id;
    qint64 patientId = 0;
    qint64 officeId = 0;
    QString description;
    QString complaintDuration; // free text
    std::optional<qint64> painLevel; // 0 to 10
    QStringList painCharacter;
    Row data = Row::object(); // the drawing; always a map
    bool isCompleted = false;
    bool operated = false;
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    bool deleted = false;

    // Decrypts first. patient_id and office_id are integers or integer texts and required; everything
    // else never fails: a malformed pain level is null, a malformed pain character list or drawing empty,
    // flags are true only for true or 1, a missing or unparsable created_at and an unparsable updated_at
    // are the clock's current time. Throws RowReadError for the ids, FormatError for an undecryptable
    // value.
    static Complaint fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included, "updated_at" only when set; encrypted.
    Row toJson() const;
};
