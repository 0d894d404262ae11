/*
 * Converts between values and JSON text, falling back to the empty list on both sides.
 */
#include "app/data/entities/anamnesis_json.h"

#include "platform/errors/errors.h"

QString jsonEncodeSafe(const Row& value)
{
    try {
        return compactJson(value);
    } catch (const ArgumentError&) {
        return QStringLiteral("[]");
    }
}

Row jsonDecodeSafe(const QString& text)
{
    Row decoded = Row::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    // The text "null" parses without error, so it needs its own test.
    if (decoded.is_discarded() || decoded.is_null())
        return Row::array();
    return decoded;
}
