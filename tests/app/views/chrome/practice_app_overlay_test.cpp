/*
 * Builds the complete PracticeApp on a local backend and checks where the sync overlay and the
 * offline strip sit relative to the routed page. Services reach the application through the global
 * getIt() registry, so each test clears it, registers the one service it wants to control and only
 * then creates the app. The test keeps its own pointer to that service and drives the app through
 * it. The app lives in an inner block, so it is gone before the registry is cleared again.
 */
#include <memory>
#include <optional>

#include <QLabel>
#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/connectivity_service.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/connection_error.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/chrome/sync_overlay.h"
#include "backend/local_backend.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

TEST(KitWiring, TheSyncOverlayLiesOverTheRoutedPageOfTheApplication)
{
    // The registry is shared by the whole process, and services left by an earlier test would
    // otherwise end up in this app.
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
        // The overlay wraps the router's view itself, so pages the router shows later are covered
        // too, and its geometry fills the whole app.
        EXPECT_EQ(overlay->child(), app.router().view());
        EXPECT_EQ(overlay->geometry(), app.rect());

        progress->start(QStringLiteral("Termine werden geladen"), 3);
        EXPECT_TRUE(overlay->layer()->isVisible());
        // childAt() returns the innermost visible widget at the point, which may be the layer or
        // something inside it. Both mean that the page is covered.
        QWidget* onTop = app.childAt(QPoint(5, 5));
        EXPECT_TRUE(onTop == overlay->layer() || overlay->layer()->isAncestorOf(onTop)) << "the layer covers the page";
        progress->finish();
        EXPECT_FALSE(overlay->layer()->isVisible());
    }
    getIt().reset();
}

namespace {

// Lets a test switch the connection by hand. init() does nothing, and observers get the public
// `online` subject, into which the test puts true or false.
class SwitchedConnectivity final : public ConnectivityService {
public:
    void init() override {}
    Stream<bool> observeConnectivity() override { return online; }
    Subject<bool> online;
};

} // namespace

TEST(KitWiring, TheOfflineStripStandsAboveWhateverPageTheRouterShowsWhileOffline)
{
    getIt().reset();
    auto connectivity = std::make_shared<SwitchedConnectivity>();
    getIt().registerSingleton<ConnectivityService>(connectivity);
    FakeClock clock;
    FakeScheduler scheduler(clock);
    auto backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    {
        PracticeApp app(backend);
        app.resize(900, 700);
        app.show();
        KitWindow::settle();
        auto* strip = app.findChild<ConnectionError*>();
        ASSERT_NE(strip, nullptr);
        // No value has been sent yet, and an unknown connection must not be shown as offline.
        EXPECT_FALSE(strip->isVisible());
        // The page the router starts on, and a page pushed over it as a full-screen page lies over the main screen.
        const struct {
            const char* name;
            std::optional<PageRouteInfo> pushed;
        } pages[] = {{"the first page", std::nullopt}, {"a page pushed over it", LicensesRoute()}};
        // Each round goes offline and back online, so the next one starts with a hidden strip. The
        // second page is pushed while online and must still be moved down when the strip appears.
        for (const auto& page : pages) {
            SCOPED_TRACE(page.name);
            if (page.pushed)
                app.router().push(*page.pushed);
            connectivity->online.add(false);
            KitWindow::settle();
            ASSERT_TRUE(strip->isVisible());
            EXPECT_EQ(strip->findChild<QLabel*>()->text(), u"Keine Verbindung: Offlinemodus"_s);
            EXPECT_EQ(strip->height(), strip->sizeHint().height()) << "one line, the page takes the rest";
            QWidget* pageShown = app.router().topPage();
            ASSERT_NE(pageShown, nullptr);
            // Both positions are converted to the app's coordinates before they are compared,
            // because strip and page may have different parents. The strip's own height gives its
            // lower edge.
            EXPECT_GE(pageShown->mapTo(&app, QPoint(0, 0)).y(), strip->mapTo(&app, QPoint(0, strip->height())).y())
                << "the page starts below the strip";
            connectivity->online.add(true);
            KitWindow::settle();
            EXPECT_FALSE(strip->isVisible());
        }
    }
    getIt().reset();
}
