// The sign-out overlay: over the root router's window while a sign-out runs, never two at once, gone when
// the sign-out ends.
#include <gtest/gtest.h>

#include "app/data/database/app_database.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "platform/async/detach.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace {

// Gives world.run something to wait for while the detached sign-outs go on. The scheduler is held
// by reference and must outlive the task.
QCoro::Task<void> aSecondLater(Scheduler& scheduler)
{
    co_await scheduler.delay(std::chrono::seconds(1));
}

} // namespace

TEST(LogoutOverlay, OneOverlayCoversTheWindowWhileSignOutsRun)
{
    sync_test::SyncWorld world;
    world.locator.registerSingleton<ToastService>(std::make_shared<FakeToastService>());
    world.locator.registerSingleton<AppDatabase>(world.database.db);
    BackendClient& client = world.backend.user();
    // Both guards ask the client for its session at each call instead of keeping a copy, so they
    // notice when the sign-out has ended it.
    AppRouter router(AuthGuard([&client] { return client.currentSession(); }),
                     OfficeGuard([&client] { return client.currentSession(); }), appRouteTable(),
                     buildErrorSurface);
    router.replaceAll({PatientsRoute()});
    QWidget* window = router.view()->window();
    window->resize(800, 600);

    // Holds back the answers so that the sign-out is still under way when the overlay is checked.
    // The one second wait below leaves room for several delayed answers.
    world.controls.setAnswerDelay(std::chrono::milliseconds(200));
    // Detached, so the test goes on at once. The overlay must already exist on the next line,
    // which means it is shown before the sign-out first waits for an answer.
    detach(logoutSupabase(world.locator, &router, SignOutScope::Global));
    LogoutOverlayView* overlay = shownLogoutOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), window);
    EXPECT_EQ(overlay->geometry(), window->rect());
    detach(logoutSupabase(world.locator, &router, SignOutScope::Global));
    EXPECT_EQ(window->findChildren<LogoutOverlayView*>().size(), 1) << "a second sign-out adds none";

    world.run(aSecondLater(world.scheduler));
    // Lets pending Qt events run first, so that the checks see the window after its clean-up.
    lumrik::test::drainEvents();
    EXPECT_FALSE(shownLogoutOverlay());
    EXPECT_TRUE(window->findChildren<LogoutOverlayView*>().isEmpty());
    // The stack started with the patients page. Ending with the login page alone shows that the
    // routes were replaced and that nobody can go back to patient data.
    EXPECT_EQ(router.stackNames(), QStringList{u"LoginRoute"_s});
    EXPECT_FALSE(client.currentSession());
}
