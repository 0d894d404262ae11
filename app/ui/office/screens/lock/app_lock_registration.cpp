#include "app/ui/office/screens/lock/app_lock_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/room.h"
#include "app/data/services/appointments/appointments_with_details.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/session/logout_utils.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/async/detach.h"
#include "platform/reactive/first.h"

QWidget* createAppLockOverlay(ServiceLocator& locator, QWidget* page)
{
    AppLockViewModel::Dependencies deps;
    deps.lock = locator.getSharedIfRegistered<AppLockService>();
    if (auto tracking = locator.getSharedIfRegistered<TrackingService>())
        deps.track = [tracking](const QString& event, Row properties) { tracking->track(event, std::move(properties)); };
    const auto entities = locator.getSharedIfRegistered<UniversalEntityService>();
    const auto links = locator.getSharedIfRegistered<UniversalAssociationService>();
    const auto details = locator.getSharedIfRegistered<UniversalDetailsService>();
    const auto office = locator.getSharedIfRegistered<OfficeService>();
    if (entities && links && details && office) {
        deps.appointments = [entities, links, details, office]() -> QCoro::Task<std::vector<AppointmentWithDetails>> {
            return first(observeAppointmentsWithDetails(*entities, *links, *details, *office));
        };
    }
    deps.popToFirstRoute = [] {
        if (AppRouter* router = AppRouter::root())
            router->popUntilRoot();
    };
    deps.openAppointment = [](const AppointmentWithDetails& appointment) {
        if (AppRouter* router = AppRouter::root())
            router->navigate(AppointmentDetailRoute(
                AppointmentDetailRouteArgs{.appointment = std::make_shared<const AppointmentWithDetails>(appointment)}));
    };
    deps.logout = [] { detach(logoutSupabase()); };
    return new AppLockOverlay(std::make_shared<AppLockViewModel>(std::move(deps)), page);
}
