#pragma once

// The readable name an audit row gives its record ("subject_label"): first and last name, else `name`,
// else the public invoice number, each as stored. Encrypted names stay encrypted here; the history
// decrypts the values embedded in the label. One rule for both backends: the embedded backend applies it
// to the written row, the practice server's audit triggers carry the same rule as SQL.

#include <optional>
#include <string>

#include <QString>

#include "backend/backend_catalogue.h"
#include "platform/values/row.h"

// The label of `row`; none when it has none of the columns filled.
std::optional<std::string> auditSubjectLabel(const Row& row);
// The same as an SQL text expression over a row variable (NEW or OLD) of `table`: NULL when the table has
// none of the columns.
QString auditSubjectSql(const TableDef& table, const QString& rowVariable);
