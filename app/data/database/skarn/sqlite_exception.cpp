/*
 * Hands the message to LumrikError and keeps code and statement.
 */
#include "app/data/database/skarn/sqlite_exception.h"

#include <utility>

SqliteException::SqliteException(QString message, int resultCode, QString sql)
    : LumrikError(std::move(message)), resultCode_(resultCode), sql_(std::move(sql))
{
}
