/*
 * Decides in two stages which wizard pages a run shows. onboardingSteps fixes the page list from
 * the conditions at the start; activeSteps then filters the state's list through
 * isOnboardingStepActive, keeping its order. The filter reads only the current state, so a changed
 * choice hides a page or brings it back without touching the list.
 */
#include "app/data/services/onboarding/onboarding_state.h"

#include <algorithm>

bool OnboardingWorkingHours::isEmpty() const
{
    // Weeks and weekdays that are present but hold empty range lists still count as empty.
    for (const auto& [week, days] : hoursByWeek) {
        for (const auto& [weekday, ranges] : days) {
            if (!ranges.empty())
                return false;
        }
    }
    return true;
}

std::vector<OnboardingStep> onboardingSteps(const OnboardingStepInputs& inputs)
{
    using S = OnboardingStep;
    std::vector<OnboardingStep> steps;
    if (inputs.showWelcome)
        steps.push_back(S::welcome);
    if (inputs.showPrivacy)
        steps.push_back(S::privacy);
    // A run without set-up ends here and has no done page; with both show flags false the list is
    // empty.
    if (!inputs.setupNeeded)
        return steps;
    // Page order, not declaration order: the deadlines and the PIN follow the imports.
    for (S step : {S::startMode, S::practice, S::salutation, S::billing, S::duration, S::slotLength, S::team,
                   S::therapists, S::workingHours, S::import, S::calendarImport, S::deadlines, S::pin})
        steps.push_back(step);
    if (!inputs.hideBankConnection)
        steps.push_back(S::bankConnect);
    if (!inputs.hideEmailDomain)
        steps.push_back(S::domainConnect);
    steps.push_back(S::done);
    return steps;
}

bool isOnboardingStepActive(const OnboardingState& state, OnboardingStep step)
{
    using S = OnboardingStep;
    // Demo mode overrides the rules below: startMode, practice, done becomes startMode, done. An
    // unset start mode does not match and falls through.
    if (state.startMode == StartMode::demo)
        return step == S::welcome || step == S::privacy || step == S::startMode || step == S::done;
    switch (step) {
    case S::deadlines:
        // Without a billing choice the page stays hidden too.
        return state.billing.has_value() && *state.billing != BillingChoice::statutoryOnly;
    case S::workingHours:
        return !state.therapists.empty();
    case S::calendarImport:
        return state.importResult.has_value() && state.importResult->imported > 0;
    default:
        return true;
    }
}

std::vector<OnboardingStep> activeSteps(const OnboardingState& state)
{
    std::vector<OnboardingStep> active;
    std::copy_if(state.steps.begin(), state.steps.end(), std::back_inserter(active),
                 [&state](OnboardingStep step) { return isOnboardingStepActive(state, step); });
    return active;
}
