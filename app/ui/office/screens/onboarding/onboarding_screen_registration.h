#pragma once

// Registers the set-up wizard page with the onboarding layer: an OnboardingScreenFactory that builds an
// OnboardingScreen over a new OnboardingViewModel of the registered services. Must run before the
// onboarding layer reads its dependencies from the locator.

class ServiceLocator;

void registerOnboardingScreen(ServiceLocator& locator);
