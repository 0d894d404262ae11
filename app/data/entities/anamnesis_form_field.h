#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/data/entities/anamnesis_field_type.h"
#include "platform/values/row.h"

// One question of an anamnesis form: an object inside the form's "fields" JSON text, with the keys "id",
// "label", "type", "required", "options" and "group".
struct AnamnesisFormField {
    QString id; // within its form
    QString label;
    AnamnesisFieldType type = AnamnesisFieldType::text;
    bool required = false; // never for an information text
    QStringList options; // the choices of a select or multiselect question
    std::optional<QString> group; // trimmed, never blank

    // Malformed values take their defaults: an unknown type is `text`, "required" is true only for JSON
    // true. Throws RowReadError when "options" is neither a list nor null.
    static AnamnesisFormField fromJson(const Row& question);
    // "id", "label", "type", "required"; "options" only when there are some, "group" only when set.
    Row toJson() const;

    // The questions of a form's JSON text, in order, skipping elements that are no map; none for a blank
    // text, one that is not a JSON list, or any question that cannot be read.
    static QList<AnamnesisFormField> decode(const QString& json);
    // Compact JSON text of the questions' maps, in order.
    static QString encode(const QList<AnamnesisFormField>& fields);

    bool operator==(const AnamnesisFormField&) const = default;
};
