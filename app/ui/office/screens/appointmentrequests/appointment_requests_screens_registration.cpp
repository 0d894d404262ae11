/*
 * Assembles the requests page from registered services: the appointment stream, an update
 * function, toasts and, where registered, a clock and scheduler.
 */
#include "app/ui/office/screens/appointmentrequests/appointment_requests_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/appointmentrequests/appointment_requests_screen.h"

namespace {

// The coroutine holds the service and the appointment by value, so both last until the write has
// finished.
QCoro::Task<bool> updateAppointment(std::shared_ptr<UniversalEntityService> entities, Appointment appointment)
{
    co_return co_await entities->update(std::move(appointment));
}

} // namespace

QWidget* createAppointmentRequestsScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    const auto entities = locator.getShared<UniversalEntityService>();
    AppointmentRequestsViewModel::Dependencies d{.appointments = locator.get<AppointmentService>().observeAppointmentsWithDetails()};
    d.update = [entities](Appointment appointment) { return updateAppointment(entities, std::move(appointment)); };
    d.toasts = locator.getShared<ToastService>();
    // Only the raw pointer is kept, so the registered clock must outlive the view model. Without
    // one, the default system clock stays.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    Scheduler* scheduler = locator.getSharedIfRegistered<Scheduler>().get();
    return new AppointmentRequestsScreen(std::make_shared<AppointmentRequestsViewModel>(std::move(d)),
                                         scheduler ? *scheduler : Scheduler::system());
}
