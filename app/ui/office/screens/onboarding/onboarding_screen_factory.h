#pragma once

// What the onboarding layer of the composition asks of the set-up wizard page. It lives with the page, so
// the page's registration needs nothing from the layer above it.

#include <functional>

class QWidget;

struct OnboardingScreenArgs {
    bool showWelcome = false;
    bool privacyStepDue = false;
    bool setupNeeded = false;
    // Called by the wizard when the user has finished.
    std::function<void()> onDone;
};

// Builds the wizard page; registered in the locator by the practice onboarding.
struct OnboardingScreenFactory {
    std::function<QWidget*(OnboardingScreenArgs)> build;
};
