/*
 * Translates question types to stored texts and German labels, and stored texts back to types.
 * dbValue is the single source of the stored texts: the reverse lookup walks
 * allAnamnesisFieldTypes and compares against it. A new type therefore needs a case in both
 * switches and an entry in the list.
 */
#include "app/data/entities/anamnesis_field_type.h"

QString dbValue(AnamnesisFieldType type)
{
    // The text type leaves the switch and takes the final return, which also covers a value
    // outside the enum. Without a default label, compilers can warn about an enumerator that has
    // no case.
    switch (type) {
    case AnamnesisFieldType::text:
        break;
    case AnamnesisFieldType::textarea:
        return QStringLiteral("textarea");
    case AnamnesisFieldType::yesno:
        return QStringLiteral("yesno");
    case AnamnesisFieldType::select:
        return QStringLiteral("select");
    case AnamnesisFieldType::multiselect:
        return QStringLiteral("multiselect");
    case AnamnesisFieldType::number:
        return QStringLiteral("number");
    case AnamnesisFieldType::date:
        return QStringLiteral("date");
    case AnamnesisFieldType::info:
        return QStringLiteral("info");
    }
    return QStringLiteral("text");
}

QString label(AnamnesisFieldType type)
{
    switch (type) {
    case AnamnesisFieldType::text:
        break;
    case AnamnesisFieldType::textarea:
        return QStringLiteral("Mehrzeiliger Text");
    case AnamnesisFieldType::yesno:
        return QStringLiteral("Ja/Nein");
    case AnamnesisFieldType::select:
        return QStringLiteral("Auswahl");
    case AnamnesisFieldType::multiselect:
        return QStringLiteral("Mehrfachauswahl");
    case AnamnesisFieldType::number:
        return QStringLiteral("Zahl");
    case AnamnesisFieldType::date:
        return QStringLiteral("Datum");
    case AnamnesisFieldType::info:
        return QStringLiteral("Infotext");
    }
    return QStringLiteral("Textzeile");
}

AnamnesisFieldType anamnesisFieldTypeFromValue(const std::optional<QString>& value)
{
    if (value) {
        // A type absent from that list could be written but would read back as text. The
        // comparison is exact, so "Select" or "date " also ends at the text fallback.
        for (const AnamnesisFieldType type : allAnamnesisFieldTypes()) {
            if (dbValue(type) == *value)
                return type;
        }
    }
    return AnamnesisFieldType::text;
}

const QList<AnamnesisFieldType>& allAnamnesisFieldTypes()
{
    static const QList<AnamnesisFieldType> all = {
        AnamnesisFieldType::text,   AnamnesisFieldType::textarea, AnamnesisFieldType::yesno,
        AnamnesisFieldType::select, AnamnesisFieldType::multiselect, AnamnesisFieldType::number,
        AnamnesisFieldType::date,   AnamnesisFieldType::info,
    };
    return all;
}
