/*
 * Builds the rooms screen from the locator's services. The view model sees them as plain functions
 * and a room stream, so it knows neither the entity service nor the office service. The lambdas
 * hold shared pointers, which keeps both services alive as long as the view model's dependencies.
 */
#include "app/ui/office/screens/rooms/rooms_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/rooms/rooms_screen.h"

namespace {

// A free coroutine rather than a coroutine lambda: its parameters are moved into the frame, so the
// service stays alive during the await even if the calling lambda is destroyed.
QCoro::Task<std::optional<Room>> addRoom(std::shared_ptr<UniversalEntityService> entities, Room room)
{
    co_return co_await entities->add(std::move(room));
}

QCoro::Task<bool> updateRoom(std::shared_ptr<UniversalEntityService> entities, Room room)
{
    co_return co_await entities->update(std::move(room));
}

QCoro::Task<bool> removeRoom(std::shared_ptr<UniversalEntityService> entities, qint64 id)
{
    co_return co_await entities->remove<Room>(id);
}

QCoro::Task<qint64> officeIdOf(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

} // namespace

QWidget* createRoomsScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    const auto entities = locator.getShared<UniversalEntityService>();
    const auto office = locator.getShared<OfficeService>();
    RoomsViewModel::Dependencies d{.rooms = entities->observe<Room>()};
    d.add = [entities](Room room) { return addRoom(entities, std::move(room)); };
    d.update = [entities](Room room) { return updateRoom(entities, std::move(room)); };
    d.remove = [entities](qint64 id) { return removeRoom(entities, id); };
    d.getOfficeId = [office] { return officeIdOf(office); };
    d.toasts = locator.getShared<ToastService>();
    // A registered scheduler takes precedence; without one the system scheduler is used.
    Scheduler* scheduler = locator.getSharedIfRegistered<Scheduler>().get();
    return new RoomsScreen(std::make_shared<RoomsViewModel>(std::move(d)), scheduler ? *scheduler : Scheduler::system());
}
