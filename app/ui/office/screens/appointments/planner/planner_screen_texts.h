#pragma once

// The planner page's texts and sizes that need no widget: title, control-bar labels, banner wording, the
// duration choices, the controls per row and the questions before creating.

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/appointment_frequency.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"

namespace planner_texts {

// "Termine für Anna Berg für das Rezept vom 01.03.2025"; "Termine Anna Berg" without a prescription date.
QString pageTitle(const std::optional<Patient>& patient, const std::optional<PrescriptionWithDetails>& prescription);

// The prescription's appointments still open: its number minus those not cancelled, never below 0.
qint64 openCount(const PrescriptionWithDetails& prescription);
// "Physiotherapie · vom 01.03.2025", else "… · erstellt am …".
QString headerLabel(const PrescriptionWithDetails& prescription);
// "4 offen"; empty without a number of appointments.
QString openLabel(const PrescriptionWithDetails& prescription);
// "Therapeut" without one, else the names joined by ", ".
QString therapistsLabel(const std::vector<Therapist>& chosen);
// "Alle 2 Wochen", "1× pro Woche" … "5× pro Woche".
QString frequencyLabel(AppointmentFrequency frequency);
// The tooltip of the switch button: "Anderes Physiotherapie-Rezept planen (1 weitere mit offenen Terminen)".
QString switchTooltip(const PrescriptionWithDetails& prescription, int alternatives);

// The banner's wording of a prescription: "Physiotherapie vom 01.03.2025 (4 von 6 Terminen offen)".
QString describe(const PrescriptionWithDetails& prescription);
QString bannerText(const std::optional<DateTime>& prescriptionDate, qint64 open, qint64 total,
                   const std::vector<PrescriptionWithDetails>& planPrescriptions, bool prescriptionJustCreated);

// One line of the switch dialog: "Rezept vom 01.03.2025 · 4 von 6 offen".
QString switchDialogLine(const PrescriptionWithDetails& prescription);
QString switchDialogTitle(const PrescriptionWithDetails& prescription);
QString switchDialogText(const PrescriptionWithDetails& prescription);

// The durations offered, ascending and distinct: the fixed ones, multiples of the slot length and the chosen.
QList<int> durationOptions(int slotLength, std::optional<int> selectedDuration);
// A bar's choices: the page's plus its plan's own duration.
QList<int> withPlanDuration(QList<int> options, std::optional<int> planDuration);

// Controls side by side in a bar of that width, and the width of each.
int controlColumns(double width);
double controlWidth(double width);

// The primary action's label.
QString primaryActionLabel(bool creating, std::size_t confirmedCount, bool hasSuggestions);
QString takeOverQuestion(qsizetype pending);
QString openSuggestionsQuestion(qsizetype selected, qsizetype pending);

// Why "Vorschläge übernehmen" cannot be used now; told when it is pressed anyway.
struct TakeOverBlock {
    bool creating = false;
    bool hasTherapist = true;
    // An availability was typed but gave no times.
    bool availabilityUnread = false;
    // Appointments still to choose.
    qint64 open = 0;
};
QString takeOverDisabledHint(const TakeOverBlock& block);
QString waitlistDeleteQuestion(const std::optional<Patient>& patient);

} // namespace planner_texts
