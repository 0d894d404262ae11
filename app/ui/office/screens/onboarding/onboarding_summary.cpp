/*
 * Turns the onboarding state and the practice name into label and value rows, in a fixed order.
 * onboardingSummaryRows() starts with the practice row, which is there in every case, then appends
 * a row for each further fact the state holds. The duration and team rows take their wording from
 * the two label functions. Nothing is stored or changed here.
 */
#include "app/ui/office/screens/onboarding/onboarding_summary.h"

using namespace Qt::StringLiterals;

QString onboardingDurationLabel(AppointmentDurationPreset preset)
{
    switch (preset) {
    case AppointmentDurationPreset::basedOnTreatments: return u"Dynamisch je Behandlung"_s;
    case AppointmentDurationPreset::alwaysHour: return u"Immer eine Stunde"_s;
    case AppointmentDurationPreset::alwaysHalfHour: return u"Immer eine halbe Stunde"_s;
    case AppointmentDurationPreset::always20Minutes: return u"Immer 20 Minuten"_s;
    }
    // Reached only by a value outside the four enumerators; the label is then empty.
    return {};
}

QString onboardingTeamLabel(TeamChoice team, int teamCount)
{
    if (team == TeamChoice::solo)
        return u"Alleine"_s;
    const QString count = teamCount >= 5 ? u"5+"_s : QString::number(teamCount);
    return u"Team · "_s + count + u" Therapeuten"_s;
}

std::vector<OnboardingSummaryRow> onboardingSummaryRows(const OnboardingState& state, const QString& practiceName)
{
    std::vector<OnboardingSummaryRow> rows;
    // A name of blanks alone counts as missing and falls back to "Deine Praxis".
    const QString name = practiceName.trimmed();
    rows.push_back({u"Praxis"_s, name.isEmpty() ? u"Deine Praxis"_s : name});
    // The salutation has a value even before anyone picks one, so the separate flag decides.
    if (state.salutationChosen)
        rows.push_back({u"Ansprache"_s,
                        state.salutation == Salutation::formal ? u"Sie (formell)"_s : u"Du (persönlich)"_s});
    if (state.billing) {
        QString billing;
        switch (*state.billing) {
        case BillingChoice::both: billing = u"Gesetzlich und privat"_s; break;
        case BillingChoice::privateOnly: billing = u"Nur privat"_s; break;
        case BillingChoice::statutoryOnly: billing = u"Nur gesetzlich"_s; break;
        }
        rows.push_back({u"Abrechnung"_s, billing});
    }
    // For example "Immer 20 Minuten · Raster 15 Min." with 15 slot minutes.
    if (state.durationPreset)
        rows.push_back({u"Termindauer"_s, onboardingDurationLabel(*state.durationPreset) + u" · Raster "_s
                                              + QString::number(state.slotMinutes) + u" Min."_s});
    if (state.team)
        rows.push_back({u"Team"_s, onboardingTeamLabel(*state.team, state.teamCount)});
    // An import that brought in nobody gets no row.
    if (state.importResult && state.importResult->imported > 0)
        rows.push_back({u"Patienten"_s, QString::number(state.importResult->imported) + u" importiert"_s});
    if (!state.calendarMatched.empty())
        rows.push_back({u"Termine"_s, QString::number(state.calendarMatched.size()) + u" übernommen"_s});
    return rows;
}
