#pragma once

// The German names of the entities' columns, as the record screens label their fields. One table for every
// place that names a changed field: the change history, the comparison of a prescription's patient data
// with the patient, and the review of data a patient proposed. A column without a label is bookkeeping
// (ids, tokens, paths, time stamps the program sets) and is named nowhere.

#include <optional>

#include <QString>

namespace column_labels {

// "Nachname" for ("patient", "last_name"), "Rezeptdatum" for ("prescription", "date"); none for a column
// without a label.
std::optional<QString> columnLabel(const QString& tableName, const QString& column);

} // namespace column_labels
