// The profile tab's view model: who is in charge, what each person may do there, the active-prescription
// switch against the embedded backend, the own PIN prompt, the reload, the development reset and the
// sign-out that fails.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/database/app_database.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/screens/profile/profile_view_model.h"
#include "app/ui/office/main/logout_utils.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/profile/profile_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;
using profile_test::ProfileWorld;

namespace {

// The uuid follows from the id, so id 5 gives "user-5". A first name is set just when one is
// passed; left out, the field stays unset, which is a different state from an empty name.
UserProfile profile(qint64 id, QString email, QString role, QString firstName = {})
{
    UserProfile user;
    user.id = id;
    user.uuid = u"user-%1"_s.arg(id);
    user.email = std::move(email);
    user.role = std::move(role);
    if (!firstName.isEmpty())
        user.firstName = firstName;
    return user;
}

Therapist therapist(qint64 id, QString firstName)
{
    Therapist t;
    t.id = id;
    t.firstName = std::move(firstName);
    t.lastName = u"T"_s;
    t.color = 2;
    return t;
}

AppLockState signedIn(UserProfile user)
{
    AppLockState state;
    state.authenticatedUser = std::move(user);
    state.activeAccessType = ActiveAccessType::authenticatedUser;
    // The id is read back from the state because user has already been moved from.
    state.activeUserProfileId = state.authenticatedUser->id;
    return state;
}

// A task that needs no backend, to its end; its error rethrown.
template<class T>
T finish(QCoro::Task<T> task)
{
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    return lumrik::test::runOnFakeTime(scheduler, std::move(task));
}

// Holds the fakes one view model works with and records what it shows or asks. The callbacks
// handed out by dependencies() keep a pointer to this object, so a Screen must stay where it is
// and outlive the model; the tests declare it first, which destroys it last.
struct Screen {
    std::shared_ptr<StateAppLock> lock = std::make_shared<StateAppLock>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    std::vector<OwnPinPrompt> prompts;
    std::optional<QString> sessionEmail;

    ProfileViewModel::Dependencies dependencies()
    {
        ProfileViewModel::Dependencies d;
        d.appLock = lock;
        d.toasts = toasts;
        d.sessionEmail = [this] { return sessionEmail; };
        // This lambda is no coroutine itself. It passes the pointer on as an argument, which the
        // coroutine keeps in its own frame; a coroutine lambda would reach its captures through
        // the closure, which may be gone when it resumes.
        d.promptForNewPin = [this](QWidget*, OwnPinPrompt prompt) { return answerPrompt(this, std::move(prompt)); };
        return d;
    }
    // Keeps the prompt for the test and answers as if the person had cancelled, so setOwnPin()
    // ends without a PIN to store.
    static QCoro::Task<std::optional<QString>> answerPrompt(Screen* screen, OwnPinPrompt prompt)
    {
        screen->prompts.push_back(std::move(prompt));
        co_return std::nullopt;
    }
};

} // namespace

TEST(ProfileViewModel, TheTitleNamesWhoIsInCharge)
{
    AppLockState therapistState = signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s));
    therapistState.therapists = {therapist(7, u"Tina"_s)};
    therapistState.activeAccessType = ActiveAccessType::therapist;
    therapistState.activeTherapistId = 7;
    AppLockState unlistedTherapist = therapistState;
    // Id 8 is missing from the therapist list, so there is no name to show and the role word takes
    // its place: "Therapeut (Therapeut)".
    unlistedTherapist.activeTherapistId = 8;
    AppLockState localUser = signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s));
    localUser.localUsers = {profile(5, QString(), u"receptionist"_s, u"Lena"_s)};
    localUser.activeAccessType = ActiveAccessType::localUser;
    localUser.activeUserProfileId = 5;
    AppLockState unlistedLocalUser = localUser;
    // Id 6 matches neither the local user 5 nor the signed-in profile 1, so name and role both
    // fall back, to "Benutzer" and "Admin".
    unlistedLocalUser.activeUserProfileId = 6;

    struct Case {
        const char* name;
        AppLockState state;
        std::optional<QString> sessionEmail;
        QString title;
    };
    // Role text is compared without regard to case or outer blanks: "Receptionist " gives
    // "Empfang". A missing role counts as Admin. With no e-mail in the profile the session's is
    // used; with neither, the role stands alone without brackets.
    const Case cases[] = {
        {"an administrator with e-mail", signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s)), {}, u"anna@praxis.de (Admin)"_s},
        {"a profile without role text", signedIn(profile(1, u"anna@praxis.de"_s, QString())), {}, u"anna@praxis.de (Admin)"_s},
        {"a receptionist", signedIn(profile(1, u"empfang@praxis.de"_s, u"Receptionist "_s)), {}, u"empfang@praxis.de (Empfang)"_s},
        {"no e-mail anywhere", signedIn(profile(1, QString(), u"admin"_s)), {}, u"Admin"_s},
        {"the session's e-mail", signedIn(profile(1, QString(), u"admin"_s)), u"sitzung@praxis.de"_s, u"sitzung@praxis.de (Admin)"_s},
        {"nobody signed in", AppLockState{}, {}, u"Admin"_s},
        {"a therapist", therapistState, {}, u"Tina T (Therapeut)"_s},
        {"an unlisted therapist", unlistedTherapist, {}, u"Therapeut (Therapeut)"_s},
        {"a local user", localUser, {}, u"Lena (Empfang)"_s},
        {"an unlisted local user", unlistedLocalUser, {}, u"Benutzer (Admin)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.lock->setState(c.state);
        screen.sessionEmail = c.sessionEmail;
        ProfileViewModel model(screen.dependencies());
        model.setDialogParent(screen.widget.get());
        EXPECT_EQ(model.activeTitle(), c.title);
    }
}

// A therapist in charge loses all four rights although the account behind her is an
// administrator's, because the active access type decides. The PIN length goes by person too: six
// digits for the administrator, four for the therapist and the receptionist.
TEST(ProfileViewModel, WhatEachPersonMayDoAndThePinTheyAreAskedFor)
{
    AppLockState therapistState = signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s));
    therapistState.therapists = {therapist(7, u"Tina"_s)};
    therapistState.activeAccessType = ActiveAccessType::therapist;
    therapistState.activeTherapistId = 7;

    struct Case {
        const char* name;
        AppLockState state;
        bool everything; // password, sign-out, deletion, reload, debug
        QString promptTitle;
        int pinLength;
    };
    const Case cases[] = {
        {"an administrator", signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s)), true, u"PIN vergeben"_s, 6},
        {"a therapist in charge", therapistState, false, u"Therapeuten-PIN vergeben"_s, 4},
        {"a receptionist", signedIn(profile(1, u"empfang@praxis.de"_s, u"receptionist"_s)), true, u"PIN vergeben"_s, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.lock->setState(c.state);
        ProfileViewModel model(screen.dependencies());
        model.setDialogParent(screen.widget.get());
        EXPECT_EQ(model.showsChangePassword(), c.everything);
        EXPECT_EQ(model.canLogout(), c.everything);
        EXPECT_EQ(model.canDeleteAccount(), c.everything);
        EXPECT_EQ(model.canForceResync(), c.everything);
        finish(model.setOwnPin());
        ASSERT_EQ(screen.prompts.size(), 1u);
        EXPECT_EQ(screen.prompts.front().title, c.promptTitle);
        EXPECT_EQ(screen.prompts.front().length, c.pinLength);
        EXPECT_EQ(screen.prompts.front().message,
                  u"Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s.arg(c.pinLength));
        EXPECT_EQ(screen.prompts.front().buttonColor.has_value(), c.promptTitle.startsWith(u"Therapeuten"_s));
        EXPECT_FALSE(model.isBusy()) << "a cancelled prompt changes nothing";
        EXPECT_TRUE(screen.toasts->shown.empty());
    }
}

// The backends let only an administrator's account write a therapist's PIN: on any other device she is told
// so before she picks one.
TEST(ProfileViewModel, ATherapistOnADeviceWithoutAnAdministratorsAccountIsToldWhyHerPinStays)
{
    AppLockState state = signedIn(profile(1, u"empfang@praxis.de"_s, u"receptionist"_s));
    state.therapists = {therapist(7, u"Tina"_s)};
    state.activeAccessType = ActiveAccessType::therapist;
    state.activeTherapistId = 7;
    Screen screen;
    screen.lock->setState(state);
    // Set before the request so that the model meets the refusal ahead of the prompt. In the test
    // above a therapist is asked for a PIN with this flag untouched.
    screen.lock->therapistPinsAllowed = false;
    ProfileViewModel model(screen.dependencies());
    model.setDialogParent(screen.widget.get());
    finish(model.setOwnPin());
    EXPECT_TRUE(screen.prompts.empty());
    EXPECT_EQ(screen.toasts->shown, std::vector<QString>{u"error: Therapeuten-PINs lassen sich nur an einem Gerät ändern, das mit "
                                                         "einem Admin-Konto angemeldet ist."_s});
}

TEST(ProfileViewModel, TheDebugToolsAreForAdministratorsOnly)
{
    // The account is an administrator's but a local receptionist is in charge, so the tools must
    // stay hidden; a check of the account's role alone would show them.
    AppLockState localReceptionist = signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s));
    localReceptionist.localUsers = {profile(5, QString(), u"receptionist"_s, u"Lena"_s)};
    localReceptionist.activeAccessType = ActiveAccessType::localUser;
    localReceptionist.activeUserProfileId = 5;
    const std::pair<AppLockState, bool> cases[] = {
        {signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s)), true},
        {signedIn(profile(1, u"empfang@praxis.de"_s, u"receptionist"_s)), false},
        {signedIn(profile(1, u"tina@praxis.de"_s, u"therapist"_s)), false},
        {localReceptionist, false},
    };
    for (const auto& [state, shown] : cases) {
        Screen screen;
        screen.lock->setState(state);
        ProfileViewModel model(screen.dependencies());
        model.setDialogParent(screen.widget.get());
        EXPECT_EQ(model.showsDebugTools(), shown) << model.activeTitle().toStdString();
    }
}

// Walks the switch off, on and through a failed write. The first two steps check the stored row as
// well as what the model shows, since "on" is stored as none and a wrong true would look the same
// on screen.
TEST(ProfileViewModel, TheActivePrescriptionSwitchWritesFalseOrNoneAndSnapsBackOnAFailedWrite)
{
    ProfileWorld world;
    Screen screen;
    UserProfile own = UserProfile::fromJson(world.ownProfile());
    screen.lock->setState(signedIn(own));
    ProfileViewModel::Dependencies dependencies = screen.dependencies();
    dependencies.entities = sync_test::unowned(world.entities);
    ProfileViewModel model(std::move(dependencies));
    model.setDialogParent(screen.widget.get());
    EXPECT_TRUE(model.asksBeforeActivePrescription()) << "none means ask";
    EXPECT_TRUE(model.canChooseActivePrescriptionConfirm());

    world.run(model.setAskBeforeActivePrescription(false));
    EXPECT_EQ(world.ownProfile()["confirm_active_prescription"], Row(false));
    EXPECT_FALSE(model.asksBeforeActivePrescription());

    world.run(model.setAskBeforeActivePrescription(true));
    EXPECT_TRUE(world.ownProfile()["confirm_active_prescription"].is_null()) << "on writes none, not true";
    EXPECT_TRUE(model.asksBeforeActivePrescription());
    EXPECT_TRUE(screen.toasts->shown.empty());

    // The stored value is false again; a failed write shows it.
    own.confirmActivePrescription = false;
    // The false comes from the lock's state alone; the row on the backend still holds none from
    // the step before. So the snap-back below is to what the model was last told, not to a fresh
    // read.
    screen.lock->setState(signedIn(own));
    // The model has to take in the new state before the write starts, or there would be no false
    // to return to.
    lumrik::test::drainEvents();
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"user_profile"_s});
    world.run(model.setAskBeforeActivePrescription(true));
    EXPECT_FALSE(model.asksBeforeActivePrescription()) << "snapped back to the stored value";
    EXPECT_EQ(screen.toasts->shown, std::vector<QString>{u"error: Einstellung konnte nicht gespeichert werden."_s});

    // Without a current profile nothing happens.
    screen.lock->setState(AppLockState{});
    lumrik::test::drainEvents();
    EXPECT_FALSE(model.canChooseActivePrescriptionConfirm());
}

// The first attempt fails and the second succeeds on the same model, which needs the busy state to
// be lifted after the error too.
TEST(ProfileViewModel, AFailedSignOutLeavesTheScreenUsable)
{
    ProfileWorld world;
    // logoutSupabase is handed the locator, not the database, so the database is registered there
    // before the first attempt.
    world.locator.registerSingleton<AppDatabase>(world.database.db);
    Screen screen;
    screen.lock->setState(signedIn(UserProfile::fromJson(world.ownProfile())));
    ProfileViewModel::Dependencies dependencies = screen.dependencies();
    dependencies.logout = [&world] { return logoutSupabase(world.locator, nullptr, SignOutScope::Global); };
    ProfileViewModel model(std::move(dependencies));
    model.setDialogParent(screen.widget.get());

    // Covers one request, so the first logout() meets the error and the second reaches the
    // backend.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Auth, u"logout"_s});
    world.run(model.logout());
    EXPECT_TRUE(world.log.contains(u"❌ Logout failed: "_s));
    EXPECT_FALSE(model.isBusy()) << "the buttons are enabled again";
    EXPECT_TRUE(world.client->currentSession()) << "still signed in";

    world.run(model.logout());
    EXPECT_FALSE(world.client->currentSession());
}

// Both actions run against callbacks that succeed first and fail the second time. They differ on
// failure: the reload turns the error into a toast, the reset lets it through to the caller.
TEST(ProfileViewModel, TheReloadAndTheOnboardingResetTellTheirOutcome)
{
    Screen screen;
    screen.lock->setState(signedIn(profile(1, u"anna@praxis.de"_s, u"admin"_s)));
    bool failReload = false;
    int reloads = 0;
    ProfileViewModel::Dependencies dependencies = screen.dependencies();
    // The outer lambda reads failReload at each call, so flipping it later changes the next
    // reload. The inner one captures nothing and takes copies as arguments, which live in the
    // coroutine's frame after the outer call has returned.
    dependencies.forceFullResync = [&]() -> QCoro::Task<void> {
        return [](int* count, bool fail) -> QCoro::Task<void> {
            // Counted before the throw, so the failed reload counts too and the total below is 2.
            ++*count;
            if (fail)
                throw StateError(u"offline"_s);
            co_return;
        }(&reloads, failReload);
    };
    // Kept here as well as in the model, so the test can read both notifiers after the
    // dependencies are moved. The restart request is a counter: one successful reset takes it from
    // 0 to 1.
    auto restart = std::make_shared<ValueNotifier<int>>(0);
    auto inProgress = std::make_shared<ValueNotifier<bool>>(false);
    dependencies.onboardingRestartRequest = restart;
    dependencies.onboardingResetInProgress = inProgress;
    bool failHints = false;
    dependencies.resetOneTimeHints = [&]() -> QCoro::Task<void> {
        return [](bool fail, ValueNotifier<bool>* during) -> QCoro::Task<void> {
            // Checked from inside the callback because the flag is back to false once the reset
            // has ended.
            EXPECT_TRUE(during->value()) << "the reset is marked as running";
            if (fail)
                throw StateError(u"kaputt"_s);
            co_return;
        }(failHints, inProgress.get());
    };
    ProfileViewModel model(std::move(dependencies));
    model.setDialogParent(screen.widget.get());

    finish(model.forceResync());
    failReload = true;
    finish(model.forceResync());
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(model.isBusy());
    EXPECT_EQ(screen.toasts->shown, (std::vector<QString>{u"info: Synchronisierung abgeschlossen."_s,
                                                          u"error: Synchronisierung fehlgeschlagen."_s}));

    screen.toasts->shown.clear();
    finish(model.resetOnboarding());
    EXPECT_EQ(restart->value(), 1);
    EXPECT_FALSE(inProgress->value());
    EXPECT_EQ(screen.toasts->shown,
              std::vector<QString>{u"info: Onboarding und Hilfe-Hinweise zurückgesetzt — es startet gleich neu."_s});

    failHints = true;
    EXPECT_THROW(finish(model.resetOnboarding()), StateError);
    EXPECT_EQ(restart->value(), 1) << "a failed reset asks for no restart";
    // The flag has to fall on the error path as well, or the reset would still be marked as
    // running.
    EXPECT_FALSE(inProgress->value());
    EXPECT_EQ(screen.toasts->shown.size(), 1u);
}
