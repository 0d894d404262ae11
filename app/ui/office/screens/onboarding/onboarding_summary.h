#pragma once

// The done page's summary, as label and value pairs in the order shown; kept apart from the widgets so the
// rules read (and test) without a screen.

#include <vector>

#include <QString>

#include "app/data/services/onboarding/onboarding_state.h"

struct OnboardingSummaryRow {
    QString label;
    QString value;

    bool operator==(const OnboardingSummaryRow&) const = default;
};

// The rows for the state and the practice name field's text; a row whose choice was not made is left out.
std::vector<OnboardingSummaryRow> onboardingSummaryRows(const OnboardingState& state, const QString& practiceName);
// "Immer eine halbe Stunde" and the like, without the slot length.
QString onboardingDurationLabel(AppointmentDurationPreset preset);
// "Alleine", or "Team · 3 Therapeuten" (5 and more: "5+").
QString onboardingTeamLabel(TeamChoice team, int teamCount);
