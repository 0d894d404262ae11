#pragma once

// Entity fields to column values and back, by the field's kind: integers and texts as they are, flags as 1
// or 0 (any non-zero value reads as true), instants as epoch milliseconds, maps and string lists as JSON
// text, times of day as "HH:mm", through the shared column converters.
//
// Reading a NULL, or a value of the wrong SQLite type, into a field that requires a value throws
// FormatError naming the column: the row does not make an entity.

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/database/skarn/sql_value.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"
#include "platform/values/time_of_day.h"

namespace column {

SqlValue of(qint64 value);
SqlValue of(const std::optional<qint64>& value);
SqlValue of(const QString& value);
SqlValue of(const std::optional<QString>& value);
SqlValue of(bool value);
SqlValue of(const std::optional<bool>& value);
SqlValue of(double value);
SqlValue of(const DateTime& value);
SqlValue of(const std::optional<DateTime>& value);
SqlValue of(const TimeOfDay& value);
SqlValue of(const Row& jsonMap);
SqlValue of(const std::optional<Row>& jsonMap);
SqlValue of(const QStringList& list);

qint64 integer(const SqlRow& row, const QString& column);
std::optional<qint64> optionalInteger(const SqlRow& row, const QString& column);
QString text(const SqlRow& row, const QString& column);
std::optional<QString> optionalText(const SqlRow& row, const QString& column);
bool flag(const SqlRow& row, const QString& column);
std::optional<bool> optionalFlag(const SqlRow& row, const QString& column);
double real(const SqlRow& row, const QString& column);
DateTime instant(const SqlRow& row, const QString& column);
std::optional<DateTime> optionalInstant(const SqlRow& row, const QString& column);
TimeOfDay timeOfDay(const SqlRow& row, const QString& column);
Row jsonMap(const SqlRow& row, const QString& column);
std::optional<Row> optionalJsonMap(const SqlRow& row, const QString& column);
QStringList stringList(const SqlRow& row, const QString& column);

} // namespace column
