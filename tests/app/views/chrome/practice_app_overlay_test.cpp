#include <memory>

#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "backend/local_backend.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/views/kit_support.h"

using lumrik::test::KitWindow;

TEST(KitWiring, TheSyncOverlayLiesOverTheRoutedPageOfTheApplication)
{
    getIt().reset();
    auto progress = std::make_shared<SyncProgressService>();
    getIt().registerSingleton<SyncProgressService>(progress);
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    {
        PracticeApp app(backend);
        app.resize(900, 700);
        app.show();
        KitWindow::settle();
        auto* overlay = app.findChild<SyncOverlay*>();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->child(), app.router().view());
        EXPECT_EQ(overlay->geometry(), app.rect());

        progress->start(QStringLiteral("Termine werden geladen"), 3);
        EXPECT_TRUE(overlay->layer()->isVisible());
        QWidget* onTop = app.childAt(QPoint(5, 5));
        EXPECT_TRUE(onTop == overlay->layer() || overlay->layer()->isAncestorOf(onTop)) << "the layer covers the page";
        progress->finish();
        EXPECT_FALSE(overlay->layer()->isVisible());
    }
    getIt().reset();
}
