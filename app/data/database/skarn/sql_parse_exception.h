#pragma once

#include <QString>

#include "platform/errors/errors.h"

// A statement that does not parse as one SQLite statement; it was not run.
class SqlParseException : public LumrikError {
public:
    explicit SqlParseException(const QString& sql)
        : LumrikError(QStringLiteral("Failed to parse \"") + sql + u'"'), sql_(sql)
    {
    }

    const QString& sql() const noexcept { return sql_; }

private:
    QString sql_;
};
