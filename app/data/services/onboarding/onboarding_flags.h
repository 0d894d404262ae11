#pragma once

// The process-wide flags of the practice onboarding, shared by the onboarding layer, the wizard, the demo
// data and the main scaffold's badges. One instance lives in the service locator (registerOnboardingFlags).

#include <memory>

#include "platform/reactive/change_notifier.h"

class ServiceLocator;

struct OnboardingFlags {
    // Every increase asks the onboarding layer to start again (the profile's reset).
    std::shared_ptr<ValueNotifier<int>> restartRequest = std::make_shared<ValueNotifier<int>>(0);
    // True while an onboarding reset is carried out.
    std::shared_ptr<ValueNotifier<bool>> resetInProgress = std::make_shared<ValueNotifier<bool>>(false);
    // True while the wizard writes its set-up snapshot (also ends after a failure).
    std::shared_ptr<ValueNotifier<bool>> persistenceRunning = std::make_shared<ValueNotifier<bool>>(false);
    // Raised by the demo-data seeder; the onboarding layer lowers it when it completes.
    std::shared_ptr<ValueNotifier<bool>> demoDataSeeded = std::make_shared<ValueNotifier<bool>>(false);
};

void registerOnboardingFlags(ServiceLocator& locator);
