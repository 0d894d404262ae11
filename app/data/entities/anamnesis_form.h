#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/anamnesis_form_field.h"
#include "app/data/entities/clearable.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One anamnesis questionnaire of the practice (backend table "anamnesis_form"; not encrypted). Its
// questions are held as JSON text (see AnamnesisFormField).
struct AnamnesisForm {
    std::optional<qint64> id;
    qint64 officeId = 0;
    QString name;
    QString fields = QStringLiteral("[]"); // JSON text of the questions
    bool showComplaints = true; // the questionnaire also asks for complaints on the body map
    std::optional<QString> defaultForType; // stored appointment type this form is the default for
    DateTime createdAt;
    DateTime updatedAt;
    bool deleted = false;

    // Keep-on-null, except the default type, which null clears.
    struct Changes {
        std::optional<QString> fields;
        std::optional<QString> name;
        std::optional<qint64> officeId;
        std::optional<bool> showComplaints;
        Clearable<QString> defaultForType;
    };

    // office_id is an integer or integer text and required; "fields" holding the list itself is kept as
    // its JSON text; missing or unparsable timestamps are the clock's current time. Throws RowReadError
    // for office_id and values of the wrong kind.
    static AnamnesisForm fromJson(const Row& row, const Clock& clock = Clock::system());
    // Keys in field order, "id" included; "fields" as the decoded list (an empty list for a text that is
    // not JSON).
    Row toJson() const;
    // Always takes the new update time.
    AnamnesisForm copyWith(const DateTime& newUpdatedAt, const Changes& changes = {}) const;

    QList<AnamnesisFormField> fieldList() const { return AnamnesisFormField::decode(fields); }
};
