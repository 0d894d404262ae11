/*
 * Builds the sign-in pages for the route table, wiring each one to the services of the locator.
 * The builders share one pattern: as long as the services are not ready they return a placeholder
 * page, otherwise they pass shared services on to the page, mostly through a view model. Route
 * arguments only supply an address to start with. Pages that navigate receive an AuthNavigation of
 * callbacks and so need no router of their own.
 */
#include "app/ui/office/screens/login/login_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/login/invite_accepted_screen.h"
#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/office/screens/login/no_office_screen.h"
#include "app/ui/office/screens/login/set_password_screen.h"
#include "app/ui/office/session/session_actions.h"
#include "app/utils/built_in_config.h"
#include "platform/backend/local_outbox.h"

namespace {

// Before the services are registered (and for routers tested alone) the pages stay placeholders.
bool servicesReady(ServiceLocator& locator)
{
    return locator.isRegistered<BackendClient>() && locator.isRegistered<ToastService>();
}

} // namespace

AuthNavigation AuthNavigation::rootRouter()
{
    // Both callbacks look up the root router when they run, not when they are made, so no pointer
    // to a router is kept that could go stale. Without a root router replaceAll does nothing and
    // pop returns false, which is also its answer when there is nothing to go back to.
    return AuthNavigation{
        .replaceAll =
            [](QList<PageRouteInfo> routes) {
                if (AppRouter* router = AppRouter::root())
                    router->replaceAll(std::move(routes));
            },
        .pop = [] {
            AppRouter* router = AppRouter::root();
            return router && router->canPop() && router->pop();
        },
    };
}

QWidget* createLoginScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    if (!servicesReady(locator))
        return new PlaceholderPage(route.name);
    // Stays empty when the route carries no LoginRouteArgs; the view model then starts with an
    // empty address field.
    std::optional<QString> initialEmail;
    if (const auto* args = route.argsAs<LoginRouteArgs>())
        initialEmail = args->initialEmail;
    const std::shared_ptr<BackendClient> backend = locator.getShared<BackendClient>();
    LoginScreen::Dependencies dependencies;
    // A backend that sends no mail keeps an outbox: it is shown instead of a mail program.
    if (auto local = std::dynamic_pointer_cast<LocalOutbox>(backend)) {
        // Holds the outbox weakly, so this callback alone does not keep the backend alive. Once
        // the outbox is gone the callback returns an empty list.
        dependencies.outbox = [weak = std::weak_ptr<LocalOutbox>(local)] {
            const std::shared_ptr<LocalOutbox> alive = weak.lock();
            return alive ? alive->outbox() : std::vector<OutboxMail>{};
        };
    }
    // Must come after the outbox callback is set and before the dependencies are moved into the
    // screen, because localOutbox is read from whether that callback exists.
    auto viewModel = std::make_shared<LoginViewModel>(
        LoginViewModel::Dependencies{
            .backend = backend,
            .toasts = locator.getShared<ToastService>(),
            .testAccountEmail = built_in_config::kTestAccountEmail,
            .passwordOnly = backend->accountsByAdministration(),
            .localOutbox = bool(dependencies.outbox),
        },
        initialEmail);
    return new LoginScreen(std::move(viewModel), std::move(dependencies));
}

QWidget* createSetPasswordScreen(ServiceLocator& locator)
{
    // No route is passed in here, so the placeholder takes its name from the route type.
    if (!servicesReady(locator))
        return new PlaceholderPage(SetPasswordRoute::kName);
    auto viewModel = std::make_shared<SetPasswordViewModel>(SetPasswordViewModel::Dependencies{
        .backend = locator.getShared<BackendClient>(),
        .toasts = locator.getShared<ToastService>(),
    });
    return new SetPasswordScreen(std::move(viewModel), {.navigation = AuthNavigation::rootRouter()});
}

QWidget* createInviteAcceptedScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    if (!servicesReady(locator))
        return new PlaceholderPage(route.name);
    std::optional<QString> email;
    if (const auto* args = route.argsAs<InviteAcceptedRouteArgs>())
        email = args->email;
    auto viewModel = std::make_shared<InviteAcceptedViewModel>(
        email, InviteAcceptedViewModel::Dependencies{.backend = locator.getShared<BackendClient>(),
                                                     .toasts = locator.getShared<ToastService>()});
    return new InviteAcceptedScreen(std::move(viewModel), {.navigation = AuthNavigation::rootRouter()});
}

QWidget* createNoOfficeScreen(ServiceLocator& locator)
{
    if (!servicesReady(locator))
        return new PlaceholderPage(NoOfficeRoute::kName);
    // This page gets no view model: the sign-out action, the toasts and the flag for administered
    // accounts are all it is given.
    return new NoOfficeScreen(registeredSignOut(locator), locator.getShared<ToastService>(),
                              locator.get<BackendClient>().accountsByAdministration());
}
