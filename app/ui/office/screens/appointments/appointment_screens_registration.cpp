#include "app/ui/office/screens/appointments/appointment_screens_registration.h"

#include <memory>

#include <QApplication>
#include <QWidget>

#include "app/data/billing/small_business_service.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/direct_slot_appointment.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/backend/backend_client.h"

namespace {

// The application's main window: where toasts show after the starting screen has gone.
QWidget* activeMainWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

void registerSlotBooking(ServiceLocator& locator, const Clock& clock)
{
    locator.registerSingleton<DraggedSlotDuration>(std::make_shared<DraggedSlotDuration>());
    locator.registerLazySingleton<SlotAppointmentBooking>([&locator, clock = &clock] {
        SlotAppointmentBooking::Dependencies dependencies;
        dependencies.toasts = locator.getShared<ToastService>();
        dependencies.permissions = locator.getShared<PermissionService>();
        dependencies.appointments = locator.getShared<AppointmentDao>();
        const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
        dependencies.office = office;
        dependencies.messagingEnabled = [office] { return office->getMessagingEnabled(); };
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.links = locator.getShared<UniversalAssociationService>();
        dependencies.client = locator.getShared<BackendClient>();
        dependencies.appLock = locator.getShared<AppLockService>();
        dependencies.tracking = locator.getShared<TrackingService>();
        if (locator.isRegistered<CommunicationFlags>()) {
            const std::shared_ptr<ValueNotifier<bool>> held = locator.get<CommunicationFlags>().heldMailTriggeredByUser;
            dependencies.onHeldMailPrepared = [held] { held->setValue(true); };
        }
        dependencies.rootContext = activeMainWindow;
        dependencies.smallBusinessUsage = [&locator] { return locator.get<SmallBusinessService>().usageForYear(); };
        // The held mail's own approval page comes with the messages screens; until then "Zur E-Mail" opens
        // the messages tab, where held mails wait.
        dependencies.openHeldMailForPatient = [](QWidget* root, qint64, const QString&) {
            navigate(root, CommunicationRoute());
        };
        return std::make_shared<SlotAppointmentBooking>(std::move(dependencies), *clock);
    });
}
