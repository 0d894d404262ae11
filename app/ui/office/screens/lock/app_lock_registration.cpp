/*
 * Turns the registered services into the optional callbacks of the view model's Dependencies,
 * leaving a callback empty when its service is absent, and hands the finished view model to a new
 * overlay.
 */
#include "app/ui/office/screens/lock/app_lock_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/session/session_actions.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/async/detach.h"
#include "platform/reactive/first.h"

QWidget* createAppLockOverlay(ServiceLocator& locator, QWidget* page)
{
    AppLockViewModel::Dependencies deps;
    deps.lock = locator.getSharedIfRegistered<AppLockService>();
    // The lambda holds its own shared pointer, so the service stays alive as long as the view
    // model can call it.
    if (auto tracking = locator.getSharedIfRegistered<TrackingService>())
        deps.track = [tracking](const QString& event, Row properties) { tracking->track(event, std::move(properties)); };
    if (auto appointments = locator.getSharedIfRegistered<AppointmentService>()) {
        deps.appointments = [appointments]() -> QCoro::Task<std::vector<AppointmentWithDetails>> {
            return first(appointments->observeAppointmentsWithDetails());
        };
    }
    // The router is looked up at each call, not captured here, so the layer can be built before a
    // root router exists; without one the call does nothing.
    deps.popToFirstRoute = [] {
        if (AppRouter* router = AppRouter::root())
            router->popUntilRoot();
    };
    deps.openAppointment = [](const AppointmentWithDetails& appointment) {
        if (AppRouter* router = AppRouter::root())
            router->navigate(AppointmentDetailRoute(
                AppointmentDetailRouteArgs{.appointment = std::make_shared<const AppointmentWithDetails>(appointment)}));
    };
    deps.logout = [signOut = registeredSignOut(locator)] { detach(signOut()); };
    // The overlay gets no parent here, so the caller has to place it in a widget tree or delete
    // it.
    return new AppLockOverlay(std::make_shared<AppLockViewModel>(std::move(deps)), page);
}
