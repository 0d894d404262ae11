/*
 * Builds the German wording and a few layout numbers for the planner page from values passed in,
 * keeping no state, so the functions can be called in any order. Texts about a prescription share
 * one route: the file-local helpers supply its type label and total, openCount derives what is
 * left, and the total decides whether a count is mentioned. The remaining functions choose between
 * fixed sentences by flags and counts, or work out duration choices and control widths. Optional
 * inputs fall back to a shorter or more general wording.
 */
#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"

#include <algorithm>
#include <set>

#include "app/data/entities/appointment_type.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace planner_texts {

namespace {

QString displayName(const std::optional<Patient>& patient)
{
    return patient ? patient->formattedName() : QString();
}

QString typeLabel(const PrescriptionWithDetails& prescription)
{
    return label(prescription.prescription.appointmentType());
}

// A missing number becomes 0, so callers treat "not stated" and "zero" alike and leave the count
// out of their text.
qint64 totalOf(const PrescriptionWithDetails& prescription)
{
    return prescription.prescription.numberOfAppointments.value_or(0);
}

} // namespace

QString pageTitle(const std::optional<Patient>& patient, const std::optional<PrescriptionWithDetails>& prescription)
{
    // Both the prescription and its date are needed for the long title; without either one the
    // short form is used.
    if (prescription && prescription->prescription.date)
        return u"Termine für "_s + displayName(patient) + u" für das Rezept vom "_s
               + DateTimeFormatting::formattedDate(*prescription->prescription.date);
    return u"Termine "_s + displayName(patient);
}

qint64 openCount(const PrescriptionWithDetails& prescription)
{
    // The size is cast to a signed type before subtracting, so more active appointments than
    // prescribed give a negative value that is raised to 0 instead of wrapping around: 6
    // prescribed with 8 active gives 0.
    return std::max<qint64>(0, totalOf(prescription) - qint64(prescription.activeAppointments().size()));
}

QString headerLabel(const PrescriptionWithDetails& prescription)
{
    const Prescription& row = prescription.prescription;
    return typeLabel(prescription) + u" · "_s
           + (row.date ? u"vom "_s + DateTimeFormatting::formattedDate(*row.date)
                       : u"erstellt am "_s + DateTimeFormatting::formattedDate(row.createdAt));
}

QString openLabel(const PrescriptionWithDetails& prescription)
{
    // Tests the total, not the open count: a fully booked prescription of 6 still shows "0 offen",
    // while one without a number shows nothing.
    if (totalOf(prescription) <= 0)
        return {};
    return QString::number(openCount(prescription)) + u" offen"_s;
}

QString therapistsLabel(const std::vector<Therapist>& chosen)
{
    if (chosen.empty())
        return u"Therapeut"_s;
    QStringList names;
    for (const Therapist& therapist : chosen)
        names << therapist.formattedName();
    return names.join(u", "_s);
}

QString frequencyLabel(AppointmentFrequency frequency)
{
    // Handled first because this rhythm cannot be worded as a whole number of appointments per
    // week.
    if (frequency == AppointmentFrequency::everyTwoWeeks)
        return u"Alle 2 Wochen"_s;
    return QString::number(timesPerWeek(frequency)) + u"× pro Woche"_s;
}

QString switchTooltip(const PrescriptionWithDetails& prescription, int alternatives)
{
    return u"Anderes "_s + typeLabel(prescription) + u"-Rezept planen ("_s + QString::number(alternatives)
           + u" weitere mit offenen Terminen)"_s;
}

QString describe(const PrescriptionWithDetails& prescription)
{
    QString text = typeLabel(prescription);
    // An undated prescription simply loses the date part here; headerLabel and switchDialogLine
    // fall back to the creation date instead.
    if (prescription.prescription.date)
        text += u" vom "_s + DateTimeFormatting::formattedDate(*prescription.prescription.date);
    const qint64 total = totalOf(prescription);
    if (total > 0)
        text += u" ("_s + QString::number(openCount(prescription)) + u" von "_s + QString::number(total)
                + u" Terminen offen)"_s;
    return text;
}

// Three wordings: just created with at most one plan, several plans, and an existing prescription
// with at most one plan. With several plans the date, open and total arguments do not reach the
// text, because describe takes these values from each prescription.
QString bannerText(const std::optional<DateTime>& prescriptionDate, qint64 open, qint64 total,
                   const std::vector<PrescriptionWithDetails>& planPrescriptions, bool prescriptionJustCreated)
{
    const QString datePart = prescriptionDate ? u" vom "_s + DateTimeFormatting::formattedDate(*prescriptionDate) : QString();
    const auto plans = qsizetype(planPrescriptions.size());
    if (prescriptionJustCreated && plans <= 1)
        return u"Rezept angelegt"_s + datePart + u" — für die "_s + QString::number(open)
               + u" offenen Termine stehen unten Vorschläge bereit."_s;
    if (plans > 1) {
        const QString head = prescriptionJustCreated ? QString::number(plans) + u" Rezepte angelegt"_s
                                                     : u"Es bestehen "_s + QString::number(plans) + u" aktive Rezepte"_s;
        QStringList described;
        for (const PrescriptionWithDetails& prescription : planPrescriptions)
            described << describe(prescription);
        return head + u" — "_s + described.join(u" und "_s) + u"."_s
               + (prescriptionJustCreated ? QString() : u" Der Rezept-Schritt wurde übersprungen;"_s)
               + u" Je Rezept gibt es unten eine eigene Kontrollleiste mit Vorschlägen für die offenen Termine."_s;
    }
    return u"Es besteht bereits ein aktives Rezept"_s + datePart
           + u" — der Rezept-Schritt wurde übersprungen. Davon sind noch "_s + QString::number(open) + u" von "_s
           + QString::number(total) + u" Terminen offen, daher ist die Anzahl schon eingestellt."_s;
}

QString switchDialogLine(const PrescriptionWithDetails& prescription)
{
    const Prescription& row = prescription.prescription;
    QString text = row.date ? u"Rezept vom "_s + DateTimeFormatting::formattedDate(*row.date)
                            : u"Rezept erstellt am "_s + DateTimeFormatting::formattedDate(row.createdAt);
    const qint64 total = totalOf(prescription);
    if (total > 0)
        text += u" · "_s + QString::number(openCount(prescription)) + u" von "_s + QString::number(total) + u" offen"_s;
    return text;
}

QString switchDialogTitle(const PrescriptionWithDetails& prescription)
{
    return typeLabel(prescription) + u"-Rezept wechseln"_s;
}

QString switchDialogText(const PrescriptionWithDetails& prescription)
{
    return u"Der Patient hat weitere "_s + typeLabel(prescription)
           + u"-Rezepte mit offenen Terminen. Welches soll diese Leiste planen?"_s;
}

QList<int> durationOptions(int slotLength, std::optional<int> selectedDuration)
{
    // The set both sorts and removes duplicates. A slot length of 45 adds 45, 90, 135, 180, 225
    // and 270, of which 90 and 180 merge with the fixed values.
    std::set<int> values{20, 30, 60, 90, 120, 150, 180};
    for (int factor = 1; factor <= 6; ++factor)
        values.insert(slotLength * factor);
    // Keeps the current choice in the list even when it is neither a fixed value nor a multiple of
    // the slot length.
    if (selectedDuration)
        values.insert(*selectedDuration);
    return QList<int>(values.begin(), values.end());
}

QList<int> withPlanDuration(QList<int> options, std::optional<int> planDuration)
{
    // The list is a by-value copy, so the caller's stays unchanged. It is sorted only after an
    // insertion, so the incoming options must already be ascending: 20, 30, 60 with a plan of 45
    // becomes 20, 30, 45, 60.
    if (planDuration && !options.contains(*planDuration)) {
        options.append(*planDuration);
        std::sort(options.begin(), options.end());
    }
    return options;
}

int controlColumns(double width)
{
    // The limits are exclusive: exactly 500 already gives 2 columns and exactly 800 gives 4. Three
    // columns never occur.
    if (width < 500)
        return 1;
    if (width < 800)
        return 2;
    if (width < 1100)
        return 4;
    return 5;
}

double controlWidth(double width)
{
    const int columns = controlColumns(width);
    // Takes off the gaps of 8 between neighbours, one fewer than the columns, before dividing: a
    // width of 800 has 4 columns, so (800 - 24) / 4 = 194 each.
    return (width - 8.0 * (columns - 1)) / columns;
}

QString primaryActionLabel(bool creating, std::size_t confirmedCount, bool hasSuggestions)
{
    if (creating)
        return u"Wird gespeichert…"_s;
    // The singular needs exactly one confirmed slot and no suggestions; with suggestions still
    // present, or nothing confirmed, the plural is used.
    return confirmedCount == 1 && !hasSuggestions ? u"Termin erstellen"_s : u"Termine erstellen"_s;
}

QString takeOverQuestion(qsizetype pending)
{
    return u"Es sind keine Termine ausgewählt, aber es liegen "_s + QString::number(pending)
           + u" Vorschläge vor. Sollen diese übernommen und als Termine angelegt werden?"_s;
}

QString openSuggestionsQuestion(qsizetype selected, qsizetype pending)
{
    // Each count picks its own singular or plural, so 1 selected and 3 pending reads "1 Termin
    // ausgewählt. 3 weitere Vorschläge sind noch offen."
    return u"Sie haben "_s + QString::number(selected) + u" "_s + (selected == 1 ? u"Termin"_s : u"Termine"_s)
           + u" ausgewählt. "_s + QString::number(pending) + u" weitere "_s
           + (pending == 1 ? u"Vorschlag ist"_s : u"Vorschläge sind"_s) + u" noch offen."_s;
}

// The first matching reason wins, so the order sets the priority: saving hides all others, and a
// missing therapist is told before an unread availability. The last sentence is what remains when
// no check applies. As `open` defaults to 0, a caller must set it to get past the "nichts nötig"
// answer.
QString takeOverDisabledHint(const TakeOverBlock& block)
{
    if (block.creating)
        return u"Die Termine werden gerade gespeichert."_s;
    if (!block.hasTherapist)
        return u"Keine Vorschläge: bitte zuerst einen Therapeuten wählen."_s;
    if (block.availabilityUnread)
        return u"Keine Vorschläge: die Verfügbarkeit wurde nicht verstanden. Bitte anders formulieren oder das Feld "
               "leer lassen, dann gilt jede Arbeitszeit."_s;
    if (block.open <= 0)
        return u"Keine Vorschläge nötig: alle Termine sind schon ausgewählt."_s;
    return u"Keine Vorschläge: in den gezeigten Wochen ist in den Arbeitszeiten nichts frei."_s;
}

QString waitlistDeleteQuestion(const std::optional<Patient>& patient)
{
    const QString name = patient ? patient->formattedName() : QString();
    // Testing the name rather than the patient covers both no patient and one whose formatted name
    // is empty.
    return u"Der Warteeintrag von "_s + (name.isEmpty() ? u"diesem Patienten"_s : name) + u" wird gelöscht."_s;
}

} // namespace planner_texts
