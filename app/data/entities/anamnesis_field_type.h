#pragma once

#include <optional>

#include <QList>
#include <QString>

// The kind of one question of an anamnesis form.
enum class AnamnesisFieldType { text, textarea, yesno, select, multiselect, number, date, info };

// The stored value: "text", "textarea", "yesno", "select", "multiselect", "number", "date", "info".
QString dbValue(AnamnesisFieldType type);
// The German label: "Textzeile", "Mehrzeiliger Text", "Ja/Nein", "Auswahl", "Mehrfachauswahl", "Zahl",
// "Datum", "Infotext".
QString label(AnamnesisFieldType type);
// The type whose stored value equals the text exactly; `text` for any other text and for none.
AnamnesisFieldType anamnesisFieldTypeFromValue(const std::optional<QString>& value);
// All types in declaration order.
const QList<AnamnesisFieldType>& allAnamnesisFieldTypes();
