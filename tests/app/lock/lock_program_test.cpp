// The program with the embedded backend on a fresh data folder and a fake clock: a practice user with a
// PIN signs in, the device locks after five minutes without input and shows that user's tile, the lock
// screen is saved as a picture (tests/screenshots/ of the build), and the user's PIN opens the device.

#include <QLineEdit>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/pin_utils.h"
#include "app/ui/office/screens/lock/app_lock_overlay.h"
#include "app/ui/office/screens/lock/lock_screen.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/shell/program_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

namespace {

const QString kPin = u"481526"_s;

bool showsText(QWidget* root, const QString& text)
{
    for (BaseText* label : root->findChildren<BaseText*>()) {
        if (label->text() == text && label->isVisible())
            return true;
    }
    return false;
}

} // namespace

TEST(LockProgram, APracticeUserIsLockedAfterFiveIdleMinutesAndTheirPinOpensTheDevice)
{
    lumrik::test::ProgramWorld world;
    const AuthUser user = world.backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
    const Row office = world.await(world.service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single());
    const qint64 officeId = office["id"].get<qint64>();
    Row profile = backend_test::BackendWorld::profile(user, officeId);
    profile["first_name"] = "Anna";
    profile["last_name"] = "Admin";
    const QString salt = PinUtils::generateSalt();
    profile["unlock_pin_salt"] = salt.toStdString();
    profile["unlock_pin_hash"] = PinUtils::hashPin(kPin, salt).toStdString();
    world.await(world.service->from(u"user_profile"_s).insert(profile).single());
    world.await(world.service->from(u"therapist"_s)
                    .insert(Row{{"first_name", "Tina"}, {"last_name", "Thera"}, {"color", 2}, {"office_id", officeId}})
                    .single());

    world.privacyAcceptedOnThisDevice();
    world.startProgram();
    PracticeApp* app = world.practiceApp();
    ASSERT_NE(app, nullptr);
    auto* overlay = app->findChild<AppLockOverlay*>();
    ASSERT_NE(overlay, nullptr) << "the lock lies over every page";
    EXPECT_FALSE(overlay->isVisible());

    // Signing in opens the device for the user.
    world.await(world.backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
    world.settle(50);
    auto& lock = getIt().get<AppLockService>();
    ASSERT_TRUE(lock.state().authenticatedUser);
    EXPECT_FALSE(lock.state().locked);
    EXPECT_FALSE(overlay->isVisible());

    // Five minutes without input.
    world.scheduler.advance(5min);
    drainEvents();
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !overlay->isAnimating(); }));
    drainEvents();
    LockScreen* screen = overlay->lockScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(showsText(screen, u"Praxisgerät gesperrt"_s));
    LockTile* tile = screen->tileFor(kAuthenticatedUserEntityKey);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->options().title, u"anna@praxis-a.de"_s);
    EXPECT_EQ(tile->statusText(), u"Admin"_s);
    EXPECT_EQ(screen->tiles().size(), 2) << "the user and the therapist";

    EXPECT_EQ(world.root.window()->grab().toImage().size(), QSize(1280, 800));
    world.save(u"lock_screen.png"_s);

    // The user's PIN opens the device.
    lumrik::test::clickAt(tile->card());
    drainEvents();
    ASSERT_NE(overlay->promptDialog(), nullptr);
    EXPECT_EQ(overlay->promptDialog()->title(), u"PIN von anna@praxis-a.de"_s);
    world.save(u"lock_screen_pin.png"_s);
    lumrik::test::ProgramWorld::type(overlay->promptDialog()->field(), kPin);
    drainEvents();
    world.settle(50);
    EXPECT_FALSE(lock.state().locked);
    EXPECT_TRUE(lumrik::test::runUntil([&] { return !overlay->isVisible(); }));
}
