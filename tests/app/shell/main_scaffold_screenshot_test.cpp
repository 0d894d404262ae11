// The program as it starts: a restored session of a practice's administrator reaches the main scaffold,
// the rail switches tabs, and the scaffold is saved as a picture at a landscape and a portrait size
// (tests/screenshots/ of the build).

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/main/app_root.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/app_start.h"
#include "app/ui/office/main/force_update/force_update_overlay.h"
#include "app/ui/office/main/force_update/update_available_banner.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/app_rebirth.h"
#include "backend/local_backend.h"
#include "platform/channels/binary_messenger.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/shell/program_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/answers.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

NavDestination* destinationNamed(QWidget* root, const QString& label)
{
    for (NavDestination* destination : root->findChildren<NavDestination*>()) {
        if (destination->label() == label && destination->isVisible())
            return destination;
    }
    return nullptr;
}

// The program with an administrator signed in to a practice whose bank and e-mail domain are not connected yet.
struct ScaffoldProgram : lumrik::test::ProgramWorld {
    // Signs in the administrator of a set-up practice on a device that has given its privacy consent.
    void signInAdministrator()
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        const Row office = await(service->from(u"office"_s)
                                     .insert(Row{{"name", "Praxis A"},
                                                 {"bank_connection_status", "pending"},
                                                 {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                                     .single());
        await(service->from(u"user_profile"_s)
                  .insert(backend_test::BackendWorld::profile(user, office["id"].get<qint64>()))
                  .single());
        await(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        drainEvents();
    }
};

} // namespace

TEST(MainScaffoldProgram, AnAdministratorReachesTheScaffoldSwitchesTabsAndItIsPictured)
{
    ScaffoldProgram world;
    world.signInAdministrator();
    world.startProgram();

    PracticeApp* app = world.practiceApp();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->router().stackNames(), QStringList{u"MainScaffold"_s});
    auto* scaffold = qobject_cast<MainScaffoldPage*>(app->router().topPage());
    ASSERT_NE(scaffold, nullptr) << "the scaffold, not a placeholder, is the main route's page";
    EXPECT_EQ(scaffold->controller()->key(),
              u"admin-calendar-patients-therapists-invoice-communication-statistics-office-profile"_s);
    const auto& badges = scaffold->viewModel().state().navBadges;
    ASSERT_TRUE(badges.contains(MainNavItemType::office));
    // Bank and e-mail domain unconnected; no treatment and no service block in the catalogue yet.
    EXPECT_EQ(badges.at(MainNavItemType::office).hint,
              std::optional<QString>(u"2 offene Einrichtungsschritte · 3 Leistungs-Kategorien ohne Einträge"_s));
    EXPECT_TRUE(badges.contains(MainNavItemType::profile)) << "no PIN yet";
    ASSERT_NE(scaffold->body()->rail(), nullptr);

    // The rail switches to the patients tab through the router.
    NavDestination* patients = destinationNamed(scaffold, u"Patienten"_s);
    ASSERT_NE(patients, nullptr);
    QTest::mouseClick(patients, Qt::LeftButton);
    world.settle();
    EXPECT_EQ(app->router().activeTab(), u"PatientsRoute"_s);
    EXPECT_EQ(scaffold->body()->rail()->selectedIndex(), 1);
    // The slide runs on the window system's animation clock.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !scaffold->body()->switcher()->isAnimating(); }));

    const QImage landscape = world.root.window()->grab().toImage();
    EXPECT_EQ(landscape.size(), QSize(1280, 800));
    EXPECT_TRUE(lumrik::test::saveAudited(landscape, world.root.window(), lumrik::test::programScreenshotPath(u"main_scaffold_rail.png"_s)));

    world.root.resize(700, 900);
    world.settle();
    EXPECT_TRUE(scaffold->body()->isPortrait());
    ASSERT_NE(scaffold->body()->bottomBar(), nullptr);
    EXPECT_EQ(scaffold->body()->bottomBar()->destinations().size(), 5) << "4 tabs and Mehr";
    const QImage portrait = world.root.window()->grab().toImage();
    EXPECT_TRUE(lumrik::test::saveAudited(portrait, world.root.window(), lumrik::test::programScreenshotPath(u"main_scaffold_bottom_bar.png"_s)));
}

TEST(MainScaffoldProgram, TheVersionPolicyShowsTheBannerAndARaisedMinimumCoversTheRunningApplication)
{
    ScaffoldProgram world;
    world.await(world.service->from(u"app_version"_s)
                    .insert(Row{{"platform", "macos"}, {"min_version", "1.0.0"}, {"latest_version", "2.0.0"}})
                    .execute());
    world.signInAdministrator();
    world.startProgram();

    PracticeApp* app = world.practiceApp();
    ASSERT_NE(app, nullptr);
    auto* scaffold = qobject_cast<MainScaffoldPage*>(app->router().topPage());
    ASSERT_NE(scaffold, nullptr);
    auto* banner = qobject_cast<UpdateAvailableBanner*>(scaffold->body()->updateBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), u"Neue Version 2.0.0 verfügbar – jetzt herunterladen"_s);
    // A restored session is locked until the profile tells there is no PIN; the unlock fade runs on the
    // window system's clock.
    EXPECT_TRUE(lumrik::test::runUntil([&] { return app->layers().topmostCover() == nullptr; }));

    const auto setMinimum = [&](const char* version) {
        world.await(world.service->from(u"app_version"_s)
                        .update(Row{{"min_version", version}})
                        .eq(u"platform"_s, "macos")
                        .execute());
        world.settle();
    };
    setMinimum("3.0.0");
    auto* cover = qobject_cast<ForceUpdateOverlay*>(app->layers().topmostCover());
    ASSERT_NE(cover, nullptr) << "the running application is covered at once";
    EXPECT_NE(cover->screen(), nullptr);
    EXPECT_FALSE(banner->isVisible()) << "a required update shows no banner";

    setMinimum("1.0.0");
    EXPECT_EQ(app->layers().topmostCover(), nullptr);
}
