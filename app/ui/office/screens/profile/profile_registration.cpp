/*
 * Ties the profile tab and the legal pages into the service locator and the route table. The two
 * service functions fill the locator, one with a ready object and one with a factory that runs on
 * first lookup. The profile builder gathers the view model's dependencies from the locator, leaves
 * optional ones unset when their service is not registered, and derives the account deletion flow
 * from the same set. Its callbacks hold shared pointers, so what they call stays alive as long as
 * the view model keeps them.
 */
#include "app/ui/office/screens/profile/profile_registration.h"

#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/account/user_profile_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_image_uploader.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/profile/legal_page.h"
#include "app/ui/office/screens/profile/profile_screen.h"
#include "app/ui/office/session/session_actions.h"
#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/backend/backend_client.h"

namespace {

// Spreads the prompt struct over the dialog's argument list. `prompt` is taken by value, so it
// lives in the coroutine frame and its strings outlast the wait for the dialog.
QCoro::Task<std::optional<QString>> kitPinPrompt(QWidget* context, OwnPinPrompt prompt)
{
    co_return co_await promptForNewPin(context, prompt.title, prompt.message, prompt.length, prompt.backgroundColor,
                                       prompt.buttonColor);
}

// Wraps a synchronous reset in a task to fit the awaited `resetOneTimeHints` step. The pointer is
// a parameter and not a lambda capture, so the coroutine frame itself keeps the hints alive.
QCoro::Task<void> resetHints(std::shared_ptr<OneTimeHintMemory> hints)
{
    hints->resetAll();
    co_return;
}

} // namespace

void registerUserProfileService(ServiceLocator& locator, std::shared_ptr<BackendClient> client,
                                std::shared_ptr<OfficeIdSource> office)
{
    // Must come before the registration below: it copies `client`, which is moved away there.
    auto images = std::make_shared<OfficeImageUploader>(client, std::move(office), std::make_shared<FileDialogImagePicker>());
    locator.registerSingleton<UserProfileService>(std::make_shared<UserProfileServiceImpl>(UserProfileServiceImpl::Dependencies{
        .client = std::move(client),
        .entities = locator.getShared<UniversalEntityService>(),
        .userProfiles = locator.getShared<UserProfileDao>(),
        .images = std::move(images),
    }));
}

void registerOfficeContextService(ServiceLocator& locator)
{
    locator.registerLazySingleton<OfficeContextService>([] { return std::make_shared<OfficeContextService>(); });
}

void registerProfileTabPages(TabPageFactories& pages)
{
    pages.insert(ProfileRoute::kName, createProfileScreen);
}

QWidget* createProfileScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    ProfileViewModel::Dependencies dependencies;
    dependencies.promptForNewPin = kitPinPrompt;
    dependencies.logout = registeredSignOut(locator);
    dependencies.appLock = locator.getShared<AppLockService>();
    dependencies.toasts = locator.getShared<ToastService>();
    dependencies.entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    // Reads the session on each call, so the address follows a later sign-in. An empty address
    // becomes nullopt, and callers have one case for "no address".
    dependencies.sessionEmail = [client]() -> std::optional<QString> {
        const std::optional<AuthSession> session = client->currentSession();
        if (!session || session->user.email.isEmpty())
            return std::nullopt;
        return session->user.email;
    };
    if (locator.isRegistered<SubscriptionService>()) {
        const std::shared_ptr<SubscriptionService> sync = locator.getShared<SubscriptionService>();
        dependencies.forceFullResync = [sync] { return sync->forceFullResync(); };
    }
    dependencies.privacyConsent = locator.getSharedIfRegistered<PrivacyConsentService>();
    dependencies.office = locator.getSharedIfRegistered<OfficeService>();
    if (locator.isRegistered<OnboardingFlags>()) {
        // The notifiers are shared with `OnboardingFlags`: what the view model sets during a reset
        // shows up there.
        const OnboardingFlags& flags = locator.get<OnboardingFlags>();
        dependencies.onboardingRestartRequest = flags.restartRequest;
        dependencies.onboardingResetInProgress = flags.resetInProgress;
    }
    if (locator.isRegistered<CommunicationFlags>())
        dependencies.heldMailTriggeredByUser = locator.get<CommunicationFlags>().heldMailTriggeredByUser;
    if (const std::shared_ptr<OneTimeHintMemory> hints = locator.getSharedIfRegistered<OneTimeHintMemory>())
        dependencies.resetOneTimeHints = [hints] { return resetHints(hints); };
    // Filled before `dependencies` is moved into the view model. The logout button and the account
    // deletion thereby use the same sign-out and the same toasts.
    DeleteAccountFlow flow;
    flow.logout = dependencies.logout;
    flow.accounts = locator.getSharedIfRegistered<UserProfileService>();
    flow.toasts = dependencies.toasts;
    return new ProfileScreen(std::make_shared<ProfileViewModel>(std::move(dependencies)), std::move(flow));
}

QWidget* createPrivacyScreen(const PageRouteInfo&)
{
    return new PrivacyScreen;
}

QWidget* createTermsScreen(const PageRouteInfo&)
{
    return new TermsScreen;
}
