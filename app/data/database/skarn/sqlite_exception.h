#pragma once

#include <QString>

#include "platform/errors/errors.h"

// An error reported by the SQLite layer (a constraint violation, a locked or unreadable file, an unknown
// table...): SQLite's message, its extended result code and the statement it came from.
class SqliteException : public LumrikError {
public:
    SqliteException(QString message, int resultCode, QString sql = {});

    int resultCode() const noexcept { return resultCode_; }
    const QString& sql() const noexcept { return sql_; }

private:
    int resultCode_;
    QString sql_;
};
