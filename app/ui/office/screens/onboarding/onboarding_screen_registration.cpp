#include "app/ui/office/screens/onboarding/onboarding_screen_registration.h"

#include <memory>

#include <QTimer>

#include "app/data/di/service_locator.h"
#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_screen_factory.h"

void registerOnboardingScreen(ServiceLocator& locator)
{
    ServiceLocator* services = &locator;
    locator.registerSingleton<OnboardingScreenFactory>(std::make_shared<OnboardingScreenFactory>(OnboardingScreenFactory{
        .build = [services](OnboardingScreenArgs args) -> QWidget* {
            // The layer removes the wizard page as soon as it hears the end; the end is pressed on that page, so
            // it hears it after the press has returned rather than from inside the button and the view model.
            std::function<void()> done = std::move(args.onDone);
            auto onDone = [done] {
                if (done)
                    QTimer::singleShot(0, [done] { done(); });
            };
            // The services are looked up when the wizard opens, after everything is registered.
            auto viewModel = std::make_shared<OnboardingViewModel>(OnboardingViewModel::dependenciesFrom(*services),
                                                                   OnboardingViewModelArgs{
                                                                       .showWelcome = args.showWelcome,
                                                                       .showPrivacy = args.privacyStepDue,
                                                                       .setupNeeded = args.setupNeeded,
                                                                       .onDone = std::move(onDone),
                                                                   });
            return new OnboardingScreen(std::move(viewModel));
        },
    }));
}
