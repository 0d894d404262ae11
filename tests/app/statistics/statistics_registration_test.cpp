/*
 * Builds the statistics view model through its registration function, with the services taken from
 * a locator, and checks that it loads from an empty local database. The services have to be
 * registered first, since the factory gets nothing but the locator and the clock. Fake time is
 * then moved on until the lists have arrived, and the figures must read as those of a practice
 * without data.
 */
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/statistics/statistics_screens_registration.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "tests/app/calendar/calendar_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

// What the start-up has registered by the time the statistics tab opens is all its view model needs; its
// lists come from the local database.
TEST(StatisticsRegistration, BuildsTheViewModelFromTheLocator)
{
    sync_test::SyncWorld world;
    world.locator.registerSingleton<UniversalEntityService>(sync_test::unowned(world.entities));
    world.locator.registerSingleton<UniversalOneToManyService>(sync_test::unowned(world.children));
    world.locator.registerSingleton<UniversalAssociationService>(sync_test::unowned(world.links));
    world.locator.registerSingleton<OfficeService>(sync_test::officeServiceOf(world));
    world.locator.registerSingleton<HolidayService>(std::make_shared<HolidayServiceImpl>());
    world.locator.registerSingleton<ToastService>(std::make_shared<FakeToastService>());
    calendar_test::registerCalendarDataServices(world, world.clock);

    const std::shared_ptr<StatisticsViewModel> viewModel = createStatisticsViewModel(world.locator, world.clock);
    // Past the combine window of the joined lists.
    for (int round = 0; round < 3; ++round) {
        // Events are drained before time moves, so that a change still queued can start its
        // combine window first. The extra 50 ms put the clock past the end of that window.
        lumrik::test::drainEvents();
        world.scheduler.advance(UniversalDetailsService::kDefaultCombineDebounce + std::chrono::milliseconds(50));
    }
    lumrik::test::drainEvents();
    EXPECT_FALSE(viewModel->state().isLoading) << "the empty appointment list of a new practice arrived";
    EXPECT_EQ(viewModel->openReceivables(), (StatisticsAmount{0, 0}));
    // The months are listed even when nobody came, so a new practice gets twelve entries and not
    // an empty list.
    EXPECT_EQ(viewModel->newPatientsPerMonth().size(), 12u);
    // Disposed while the world with its streams and clock is still alive.
    viewModel->dispose();
}
