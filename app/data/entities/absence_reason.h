#pragma once

#include <optional>

#include <QString>

// Why a therapist is away. Absences hold the reason as German text ("Urlaub", "Krankheit",
// "Fortbildung bezahlt", "Fortbildung unbezahlt", "Sonstiges").
enum class AbsenceReason { vacation, sickness, trainingPaid, trainingUnpaid, other };

// The reason a stored text names, trimmed and in any case; `other` for none and every other text.
AbsenceReason absenceReasonFromStored(const std::optional<QString>& stored);
// The label shown and stored: "Urlaub", "Krankheit", "Fortbildung bezahlt", "Fortbildung unbezahlt",
// "Sonstiges".
QString absenceReasonLabel(AbsenceReason reason);
