#pragma once

// How the prescription form reads its text fields: integers trimmed, and a missing column as empty text.

#include <optional>

#include <QString>

namespace prescription_form {

inline std::optional<qint64> parsedInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

inline QString orEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }

} // namespace prescription_form
