// The profile tab and the legal pages as widgets, offscreen: what each person sees, the buttons after a
// sign-out that failed, and pictures for a reviewer under the build's tests/screenshots/profile/.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "app/data/database/app_database.h"
#include "app/ui/office/screens/profile/legal_page.h"
#include "app/ui/office/screens/profile/profile_screen.h"
#include "app/ui/office/main/logout_utils.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/sections/section.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/profile/profile_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;
using profile_test::ProfileWorld;

namespace {

// Writes the picture below the directory of the test binary and returns it, so the caller can
// check that the grab worked. A failed audit is reported but does not end the test.
QImage save(QWidget& window, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots/profile"_s;
    QDir().mkpath(dir);
    // Pending layout and paint work has to finish before the grab, or the picture could show a
    // half-arranged window.
    KitWindow::settle();
    const QImage image = window.grab().toImage();
    EXPECT_TRUE(lumrik::test::saveAudited(image, &window, dir + u'/' + name + u".png"_s));
    return image;
}

// The signed-in user is also the active one here: the access type and the active profile id both
// point to the same person.
AppLockState signedInAs(const UserProfile& user)
{
    AppLockState state;
    state.authenticatedUser = user;
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    state.activeUserProfileId = user.id;
    return state;
}

UserProfile user(const char* email, const char* role)
{
    UserProfile profile;
    profile.id = 1;
    profile.uuid = u"u-1"_s;
    profile.email = QString::fromUtf8(email);
    profile.role = QString::fromUtf8(role);
    return profile;
}

// Sets just the lock and the toasts. The logout callback stays at its default, so a test that
// clicks sign-out has to fill it in first.
ProfileViewModel::Dependencies dependencies(std::shared_ptr<StateAppLock> lock)
{
    ProfileViewModel::Dependencies d;
    d.appLock = std::move(lock);
    d.toasts = std::make_shared<FakeToastService>();
    return d;
}

QCoro::Task<void> aSecondLater(Scheduler& scheduler)
{
    co_await scheduler.delay(std::chrono::seconds(1));
}

} // namespace

TEST(ProfileScreen, TheDebugSectionShowsForAdministratorsOnly)
{
    // The flag says whether the section is expected at first; the second half of the loop swaps
    // the role and expects the opposite. Both directions are covered: "admin" loses the section,
    // "receptionist" and "therapist" gain it.
    const std::pair<const char*, bool> roles[] = {{"admin", true}, {"receptionist", false}, {"therapist", false}};
    for (const auto& [role, shown] : roles) {
        SCOPED_TRACE(role);
        auto lock = std::make_shared<StateAppLock>();
        // The state is set before the screen is built, so the first check covers the initial build
        // and not an update.
        lock->setState(signedInAs(user("anna@praxis.de", role)));
        ProfileScreen screen(std::make_shared<ProfileViewModel>(dependencies(lock)), DeleteAccountFlow{});
        EXPECT_EQ(screen.debugSection() != nullptr, shown);
        EXPECT_EQ(screen.findChild<Section*>(u"debugSection"_s) != nullptr, shown);
        // A role change while shown renders again.
        lock->setState(signedInAs(user("anna@praxis.de", shown ? "receptionist" : "admin")));
        lumrik::test::drainEvents();
        // Asks the screen again instead of keeping the earlier pointer, because a new render may
        // have replaced the section.
        EXPECT_EQ(screen.debugSection() != nullptr, !shown);
    }
}

TEST(ProfileScreen, ATherapistInChargeSeesNeitherPasswordNorSignOutNorDeletionNorReload)
{
    auto lock = std::make_shared<StateAppLock>();
    // The signed-in user stays an administrator while a therapist is in charge. The missing
    // buttons therefore follow from the active access type, not from the role of the login.
    AppLockState state = signedInAs(user("anna@praxis.de", "admin"));
    Therapist tina;
    tina.id = 7;
    tina.firstName = u"Tina"_s;
    state.therapists = {tina};
    state.activeAccessType = ActiveAccessType::therapist;
    // Must equal the id of a therapist in the list, since the subtitle takes the first name "Tina"
    // from there.
    state.activeTherapistId = 7;
    lock->setState(state);
    ProfileScreen screen(std::make_shared<ProfileViewModel>(dependencies(lock)), DeleteAccountFlow{});
    EXPECT_TRUE(screen.pinButton());
    EXPECT_FALSE(screen.passwordButton());
    EXPECT_FALSE(screen.logoutButton());
    EXPECT_FALSE(screen.deleteButton());
    EXPECT_FALSE(screen.resyncButton());
    EXPECT_EQ(screen.signedInSection()->options().subtitle, std::optional<QString>(u"Tina (Therapeut)"_s));

    // In a test practice there is no PIN button.
    state.isTestPractice = true;
    // Sends the whole state again with one flag changed. The therapist is still in charge, so the
    // PIN button can vanish for no other reason than the test practice.
    lock->setState(state);
    lumrik::test::drainEvents();
    EXPECT_FALSE(screen.pinButton());
}

// The buttons are locked while a sign-out runs. If a failure did not unlock them, the user would
// remain signed in on a screen that no longer reacts.
TEST(ProfileScreen, AfterASignOutThatFailedTheButtonsAreEnabledAgain)
{
    ProfileWorld world;
    world.locator.registerSingleton<AppDatabase>(world.database.db);
    auto lock = std::make_shared<StateAppLock>();
    // Uses the profile stored in the backend instead of a made-up one, so the lock and the session
    // speak of the same user.
    lock->setState(signedInAs(UserProfile::fromJson(world.ownProfile())));
    ProfileViewModel::Dependencies d = dependencies(lock);
    // Runs the real sign-out, without a router, so no navigation takes part. The callback refers
    // to world, which is declared before the screen and so is destroyed after it.
    d.logout = [&world] { return logoutSupabase(world.locator, nullptr, SignOutScope::Global); };
    ProfileScreen screen(std::make_shared<ProfileViewModel>(std::move(d)), DeleteAccountFlow{});
    ASSERT_TRUE(screen.logoutButton());

    // Fails one request, and just the logout call of the auth service, so other requests are not
    // hit by mistake.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Auth, u"logout"_s});
    // Without a delay the failure could arrive before the checks right after the click, and the
    // busy state would go unseen.
    world.controls.setAnswerDelay(std::chrono::milliseconds(200));
    screen.logoutButton()->button()->click();
    EXPECT_FALSE(screen.deleteButton()->isEnabled()) << "busy while the sign-out runs";
    EXPECT_FALSE(screen.pinButton()->isEnabled());
    world.run(aSecondLater(world.scheduler));
    lumrik::test::drainEvents();
    // Proves that the sign-out really failed. Otherwise the enabled buttons below might come from
    // a click that did nothing.
    EXPECT_TRUE(world.log.contains(u"❌ Logout failed: "_s));
    EXPECT_TRUE(screen.pinButton()->isEnabled());
    EXPECT_TRUE(screen.resyncButton()->isEnabled());
    EXPECT_TRUE(screen.deleteButton()->isEnabled());
}

TEST(ProfileScreen, Screenshots)
{
    auto lock = std::make_shared<StateAppLock>();
    lock->setState(signedInAs(user("anna@praxis.de", "admin")));
    {
        // Taller than the later windows, to give the administrator's page with its debug section
        // more room in the picture.
        KitWindow window(1000, 1100);
        window.add(new ProfileScreen(std::make_shared<ProfileViewModel>(dependencies(lock)), DeleteAccountFlow{}));
        window.show();
        EXPECT_FALSE(save(window.window, u"profile_screen"_s).isNull());
    }
    {
        // Wider than tall, so the page picks its landscape layout. The next block uses 500 by 900
        // for the portrait one, and the two title widgets swap visibility.
        KitWindow window(1000, 700);
        auto* page = window.add(new PrivacyScreen([] {}));
        window.show();
        // The layout is chosen from the real window size, so the checks have to wait until the
        // shown window has settled.
        KitWindow::settle();
        EXPECT_TRUE(page->titleRow()->isVisible()) << "landscape: the title row above the card";
        EXPECT_FALSE(page->titleBar()->isVisible());
        // In landscape the title has a row of its own, so the text starts at the very top of its
        // area.
        EXPECT_EQ(page->textTop(), 0);
        EXPECT_FALSE(save(window.window, u"privacy_screen"_s).isNull());
    }
    {
        KitWindow window(500, 900);
        auto* page = window.add(new TermsScreen([] {}));
        window.show();
        KitWindow::settle();
        EXPECT_FALSE(page->titleRow()->isVisible());
        EXPECT_TRUE(page->titleBar()->isVisible()) << "portrait: the title in the bar";
        // In portrait the title sits in the bar, and the text starts lower by the page's own
        // constant. Comparing with the constant keeps the test valid when that distance changes.
        EXPECT_EQ(page->textTop(), LegalPage::kPortraitTextTop);
        EXPECT_FALSE(save(window.window, u"terms_screen_portrait"_s).isNull());
    }
}
