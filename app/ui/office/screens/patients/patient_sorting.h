#pragma once

// The orders of the two patient tables. The patient list breaks ties by name, then by id, so equal rows
// never swap between keystrokes; the selection compares only the chosen column and keeps equal rows in the
// order they came (a stable sort).

#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "app/data/entities/patient_with_details.h"

namespace PatientSortColumn {
inline const QString name = QStringLiteral("name");
inline const QString birthDate = QStringLiteral("birthDate");
inline const QString nextAppointment = QStringLiteral("nextAppointment");
inline const QString therapist = QStringLiteral("therapist");
} // namespace PatientSortColumn

// The patient list: by the column, then by the lower-cased display name, then by id ascending; missing dates
// last in both directions. Without a column: patients in `pending` first, each group in the given order
// (the list itself when `pending` is empty).
std::vector<PatientWithDetails> sortedPatientList(std::vector<PatientWithDetails> patients,
                                                  const std::optional<QString>& column, bool ascending,
                                                  const QSet<qint64>& pending);

// The selection: by the column alone (names case-sensitive), the whole comparison negated when descending,
// so missing dates come first when descending. Without a column the list as given.
std::vector<PatientWithDetails> sortedSelectionList(std::vector<PatientWithDetails> patients,
                                                    const std::optional<QString>& column, bool ascending);
