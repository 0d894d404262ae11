#include "app/ui/office/screens/office/office_screens_registration.h"

#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/rooms/rooms_screens_registration.h"

void registerOfficeTabPages(TabPageFactories& pages)
{
    pages.insert(OfficeRoute::kName, createOfficeScreen);
}

QWidget* createOfficeScreen(ServiceLocator& locator, const PageRouteInfo& info)
{
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<UniversalOneToManyService> children = locator.getShared<UniversalOneToManyService>();
    OfficeViewModel::Dependencies d{
        .meetings = children->observe<TherapistMeeting>(),
        .officeId = [office] { return office->getOfficeId(); },
        .children = children,
        .toasts = locator.getShared<ToastService>(),
    };
    if (const auto dao = locator.getSharedIfRegistered<TherapistMeetingDao>()) {
        d.storeLocally = [dao](TherapistMeeting meeting) { return dao->insertOrUpdate(std::move(meeting)); };
        d.removeLocally = [dao](qint64 id) { return dao->deleteById(id); };
    }
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    auto* screen = new OfficeScreen(std::make_shared<OfficeViewModel>(std::move(d)));
    screen->addSection(createRoomsScreen(locator, info));
    return screen;
}
