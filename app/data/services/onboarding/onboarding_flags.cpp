/*
 * Puts one OnboardingFlags instance into the locator, built right at registration.
 */
#include "app/data/services/onboarding/onboarding_flags.h"

#include "app/data/di/service_locator.h"

void registerOnboardingFlags(ServiceLocator& locator)
{
    locator.registerSingleton<OnboardingFlags>(std::make_shared<OnboardingFlags>());
}
