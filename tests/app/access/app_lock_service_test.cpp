// The app lock against the embedded backend and a real local database, on the fake clock: practice A's
// signed-in user (anna, admin), its therapists and local users, their PIN hashes on the backend rows and
// in the mirror.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/pin_utils.h"
#include "app/data/services/access/unlock_pin_service.h"
#include "platform/crypto/pin_hash.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A sync world with an app lock on top. Tests first arrange rows on the backend, then mirror them
// with load(), then create the lock with start(); appLock is null until then, so state() may not
// be called earlier. Swapping load() and start() is a case of its own: the lock then begins
// without a profile row.
struct LockWorld : sync_test::SyncWorld {
    std::shared_ptr<UserProfileDao> profiles = sync_test::daoOf(database.db, &AppDatabase::userProfileDao);
    std::shared_ptr<UnlockPinService> copies = std::make_shared<UnlockPinService>(client);
    std::unique_ptr<AppLockServiceImpl> appLock;
    // Read through a callback each time the lock asks. It is separate from
    // controls.markTestPractice, which concerns the backend: setting only this flag gives nobody a
    // PIN.
    bool testPractice = false;
    qint64 annaId = 0;

    LockWorld()
    {
        // The session carries the uuid, while the lock and the rows are addressed by the numeric
        // id, so the id is looked up once here. This needs a signed-in session at construction.
        annaId = run(service.from(u"user_profile"_s).select().eq(u"uuid"_s, rowValue(client->currentSession()->user.id)).single())["id"]
                     .get<qint64>();
    }

    void start()
    {
        AppLockServiceImpl::Dependencies dependencies;
        dependencies.client = client;
        dependencies.entities = sync_test::unowned(entities);
        dependencies.userProfiles = profiles;
        // Both callbacks capture this, so the world has to stay at its address as long as the lock
        // lives.
        dependencies.isTestPractice = [this] { return testPractice; };
        dependencies.unlockPins = [this] { return copies; };
        appLock = std::make_unique<AppLockServiceImpl>(std::move(dependencies), clock, scheduler);
        settle();
    }
    // Row and session changes reach the lock's state through the scheduler, so this belongs
    // between such a change and an expectation about it.
    void settle() { scheduler.flush(); }
    AppLockState state() const { return appLock->state(); }

    // Mirrors the backend's rows of the tables the lock follows.
    void load()
    {
        run(entities.initialLoadFromRemote<UserProfile>());
        run(entities.initialLoadFromRemote<Therapist>());
        run(entities.initialLoadFromRemote<Office>());
        settle();
    }
    // Writes the backend row only; the lock sees the PIN after the next load(). It goes past the
    // service's own checks on length and weak PINs, and a new salt on each call gives equal PINs
    // different hashes.
    void setBackendPin(const QString& table, qint64 id, const QString& pin)
    {
        const QString salt = PinUtils::generateSalt();
        run(service.from(table)
                .update(Row{{"unlock_pin_hash", PinUtils::hashPin(pin, salt).toStdString()},
                            {"unlock_pin_salt", salt.toStdString()}})
                .eq(u"id"_s, id)
                .execute());
    }
    // Changes the backend only, so the mirror and the lock keep the old role until load().
    void setBackendRole(qint64 profileId, const char* role)
    {
        run(service.from(u"user_profile"_s).update(Row{{"role", role}}).eq(u"id"_s, profileId).execute());
    }
    Therapist addTherapist(const char* firstName, std::optional<QString> pin = std::nullopt)
    {
        const qint64 id = seed(u"therapist"_s, Row{{"first_name", firstName}, {"last_name", "T"}, {"color", 1},
                                                  {"office_id", officeA}})
                              .front()["id"]
                              .get<qint64>();
        if (pin)
            setBackendPin(u"therapist"_s, id, *pin);
        // Read back after the PIN was written, so the returned entity carries the hash and salt. A
        // PIN set later with setBackendPin is missing from it; such tests take the therapist from
        // the state instead.
        Therapist therapist = Therapist::fromJson(run(service.from(u"therapist"_s).select().eq(u"id"_s, id).single()));
        return therapist;
    }
    UserProfile addLocalUser(const char* role, std::optional<QString> pin = std::nullopt)
    {
        // The uuid is derived from the role, e.g. "local-receptionist", so two local users of the
        // same role in one world would share it.
        const qint64 id = seed(u"user_profile"_s, Row{{"uuid", "local-" + std::string(role)}, {"office_id", officeA},
                                                     {"email", ""}, {"role", role}})
                              .front()["id"]
                              .get<qint64>();
        if (pin)
            setBackendPin(u"user_profile"_s, id, *pin);
        return UserProfile::fromJson(run(service.from(u"user_profile"_s).select().eq(u"id"_s, id).single()));
    }
    void signOut() { run(client->signOut(SignOutScope::Local)); settle(); }
    void signIn()
    {
        // Signs in to the same account the world starts with, so annaId stays valid afterwards.
        run(client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        settle();
    }
};

// What the lock screen and the rights read of a state.
struct Access {
    bool locked;
    ActiveAccessType type;
    std::optional<qint64> userProfileId;
    std::optional<qint64> therapistId;
    // Compares all four fields, so one expectation covers the lock, the kind of access and both
    // ids together.
    bool operator==(const Access&) const = default;
};

Access accessOf(const AppLockState& state)
{
    return {state.locked, state.activeAccessType, state.activeUserProfileId, state.activeTherapistId};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Access; otherwise a failed comparison would print raw bytes.
void PrintTo(const Access& access, std::ostream* out)
{
    *out << "{locked " << access.locked << ", type " << int(access.type) << ", user "
         << (access.userProfileId ? std::to_string(*access.userProfileId) : "-") << ", therapist "
         << (access.therapistId ? std::to_string(*access.therapistId) : "-") << "}";
}

} // namespace

TEST(AppLockService, ARestoredSessionLocksBehindAPinAndRelocksFiveMinutesAfterTheLastActivity)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    world.load();
    world.start();
    // Locked, yet the person is already known: the lock screen can name who has to enter the PIN.
    EXPECT_EQ(accessOf(world.state()), (Access{true, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));
    ASSERT_TRUE(world.state().authenticatedUser);

    // Activity while locked starts no timer.
    const std::size_t timers = world.scheduler.pendingTimers();
    world.appLock->registerActivity();
    EXPECT_EQ(world.scheduler.pendingTimers(), timers);

    EXPECT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::success);
    EXPECT_FALSE(world.state().locked);
    // The unlock starts the idle time at 0:00 and the activity at 3:00 restarts it, so the lock is
    // due at 8:00. At 7:59 the device is still open, and the last second closes it. Without the
    // restart it would have locked at 5:00.
    world.scheduler.advance(3min);
    world.appLock->registerActivity();
    world.scheduler.advance(4min + 59s);
    EXPECT_FALSE(world.state().locked);
    world.scheduler.advance(1s);
    EXPECT_EQ(accessOf(world.state()), (Access{true, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}))
        << "who was in charge stays shown";
}

TEST(AppLockService, APersonWithoutAPinIsNeverLockedOut)
{
    LockWorld world;
    world.load();
    world.start();
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));
    EXPECT_TRUE(world.state().currentAccessNeedsPinSetup());
    EXPECT_EQ(world.state().missingCurrentAccessPinMessage(), u"Bitte einen PIN vergeben."_s);
    // Both ways into the lock are tried, the button and ten idle minutes, twice the idle limit.
    // Neither may close a device that no PIN could open again.
    world.appLock->lock();
    world.scheduler.advance(10min);
    EXPECT_FALSE(world.state().locked);
}

TEST(AppLockService, InATestPracticeNobodyWithoutAPinIsLockedOut)
{
    // The signed-in administrator has no PIN; a test practice sets none, so the lock may only come when
    // another tile can open it.
    struct Case {
        const char* what;
        // Runs before load(), so the rows it creates are in the mirror when the lock starts.
        std::function<void(LockWorld&)> arrange;
        bool locks;
    };
    const Case cases[] = {
        {"nobody has a PIN", [](LockWorld&) {}, false},
        {"only an inactive therapist has one",
         [](LockWorld& world) {
             // The PIN is set while the therapist is active and the row is switched off
             // afterwards. The hash is still there, so this case shows that a PIN counts only if
             // its owner is active.
             const Therapist away = world.addTherapist("Ines", u"4821"_s);
             world.run(world.service.from(u"therapist"_s).update(Row{{"active", false}}).eq(u"id"_s, *away.id).execute());
         },
         false},
        {"a therapist has one", [](LockWorld& world) { world.addTherapist("Tina", u"4821"_s); }, true},
        {"a local user has one", [](LockWorld& world) { world.addLocalUser("receptionist", u"5937"_s); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case keeps one case's people and PINs out of the next.
        LockWorld world;
        // Only the lock is told that this is a test practice. The backend is not marked and hands
        // out no PINs, so the cases alone decide who has one.
        world.testPractice = true;
        c.arrange(world);
        world.load();
        world.start();
        ASSERT_FALSE(world.state().locked);
        world.scheduler.advance(5min);
        EXPECT_EQ(world.state().locked, c.locks) << "after five idle minutes";
        // The button follows the same rule as the idle timer: in the first two cases it leaves the
        // device open.
        world.appLock->lock();
        EXPECT_EQ(world.state().locked, c.locks) << "with the lock button";
    }
}

TEST(AppLockService, APersonAddedToATestPracticeLaterUnlocksWithTheKnownPin)
{
    LockWorld world;
    // Marked before anyone is added, so the two people below get their PINs from the backend on
    // creation. Neither add call passes one, and the rows read back already hold the hashes.
    world.controls.markTestPractice(world.officeA);
    world.testPractice = true;
    const Therapist theo = world.addTherapist("Theo");
    const UserProfile empfang = world.addLocalUser("receptionist");
    world.load();
    world.start();
    EXPECT_EQ(world.appLock->unlockTherapistWithPin(theo, u"0862"_s), PinVerificationResult::success);
    EXPECT_EQ(world.appLock->unlockLocalUserWithPin(empfang, u"0862"_s), PinVerificationResult::success);
}

// The account's password opens the device only for a signed-in user without a PIN, and only the backend's
// sign-in decides whether it is right.
TEST(AppLockService, ASignedInUserWithoutPinUnlocksWithTheAccountPassword)
{
    // A therapist with a PIN took the device and it locked; the signed-in administrator has no PIN.
    LockWorld world;
    const Therapist theo = world.addTherapist("Theo");
    // Set after theo was read back, so that copy has no hash. The unlock below therefore uses the
    // therapist from the state.
    world.setBackendPin(u"therapist"_s, *theo.id, u"4830"_s);
    world.load();
    world.start();
    ASSERT_FALSE(world.state().authenticatedUserHasPin());
    // state() returns by value, so the list is kept in a local: begin() and end() taken from two
    // calls would belong to different vectors, and the iterator would outlive both.
    const std::vector<Therapist> therapists = world.state().therapists;
    const auto theoRow = std::find_if(therapists.begin(), therapists.end(), [&](const Therapist& t) { return t.id == theo.id; });
    ASSERT_NE(theoRow, therapists.end());
    ASSERT_EQ(world.appLock->unlockTherapistWithPin(*theoRow, u"4830"_s), PinVerificationResult::success);
    world.appLock->lock();
    ASSERT_TRUE(world.state().locked);
    // The password goes to the backend's sign-in, so the answer arrives asynchronously and has to
    // be run. A refused password is reported like a wrong PIN and leaves the lock closed.
    EXPECT_EQ(world.run(world.appLock->unlockAuthenticatedUserWithPassword(u"falsch"_s)), PinVerificationResult::invalidPin);
    EXPECT_TRUE(world.state().locked);
    EXPECT_EQ(world.run(world.appLock->unlockAuthenticatedUserWithPassword(u"geheim-A-123"_s)), PinVerificationResult::success);
    world.settle();
    // The password makes anna the person in charge, although theo was when the device locked.
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));

    // Whoever has a PIN unlocks with it.
    LockWorld withPin;
    withPin.setBackendPin(u"user_profile"_s, withPin.annaId, u"258147"_s);
    withPin.load();
    withPin.start();
    ASSERT_TRUE(withPin.state().locked);
    ASSERT_TRUE(withPin.state().authenticatedUserHasPin());
    // The password is the correct one and is still turned down with unavailable, not invalidPin:
    // for a user with a PIN this way in does not exist, so the password cannot go round the PIN.
    EXPECT_EQ(withPin.run(withPin.appLock->unlockAuthenticatedUserWithPassword(u"geheim-A-123"_s)),
              PinVerificationResult::unavailable);
    EXPECT_TRUE(withPin.state().locked);
}

TEST(AppLockService, AFreshSignInStartsOpenAndASignOutForgetsThePerson)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    // Loaded while still signed in, so anna's profile is already mirrored when she signs in again
    // below.
    world.load();
    world.signOut();
    world.start();
    // With no session there is nobody to protect, so the lock starts open and names no one.
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::none, std::nullopt, std::nullopt}));

    world.signIn();
    // Anna has a PIN, and after a restored session it would lock the device. Having just entered
    // her password she is let in directly.
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));
    EXPECT_TRUE(world.state().canLogout());

    world.signOut();
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::none, std::nullopt, std::nullopt}));
    EXPECT_FALSE(world.state().authenticatedUser);
}

TEST(AppLockService, AMissingProfileRowIdentifiesNobodyAndKeepsARestoredSessionLocked)
{
    LockWorld world;
    // Started without load(): the session is there, but the mirror holds no profile for it.
    // Whether anna has a PIN is unknown at this point, so the lock stays closed and names nobody.
    world.start();
    EXPECT_EQ(accessOf(world.state()), (Access{true, ActiveAccessType::none, std::nullopt, std::nullopt}));
    EXPECT_FALSE(world.state().authenticatedUser);
    world.scheduler.advance(10min);
    EXPECT_TRUE(world.state().locked);
    // Without a row there is no hash to compare with, hence unavailable and not invalidPin.
    EXPECT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::unavailable);

    // The row arrives with the load and decides: no PIN, so the device opens.
    world.load();
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));
}

TEST(AppLockService, RemovingTheTherapistOrLocalUserInChargeLocksAndFallsBackToTheSignedInUser)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    const Therapist tina = world.addTherapist("Tina", u"4821"_s);
    const UserProfile empfang = world.addLocalUser("receptionist", u"5937"_s);
    world.load();
    world.start();
    // Two profiles are mirrored, anna's and the receptionist's; only the second counts as a local
    // user.
    ASSERT_EQ(world.state().localUsers.size(), 1u) << "only profiles without an e-mail address";

    ASSERT_EQ(world.appLock->unlockTherapistWithPin(tina, u"4821"_s), PinVerificationResult::success);
    // A therapist fills the therapist id and leaves the user id empty; a local user, further down,
    // does the reverse.
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::therapist, std::nullopt, tina.id}));
    EXPECT_EQ(world.state().effectiveRole(), UserRole::therapist);
    // Anna's account is still the one signed in, but the therapist in charge may not end her
    // session.
    EXPECT_FALSE(world.state().canLogout());
    ASSERT_TRUE(world.run(world.entities.remove<Therapist>(*tina.id)));
    world.settle();
    // Falling back to anna does not open the device in her name: she has a PIN and must enter it.
    EXPECT_EQ(accessOf(world.state()), (Access{true, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));

    // Unlocks straight from anna's lock, so a local user can take over without her PIN being
    // entered first.
    ASSERT_EQ(world.appLock->unlockLocalUserWithPin(empfang, u"5937"_s), PinVerificationResult::success);
    EXPECT_EQ(accessOf(world.state()), (Access{false, ActiveAccessType::localUser, empfang.id, std::nullopt}));
    EXPECT_EQ(world.state().effectiveRole(), UserRole::receptionist);
    // Profiles are deleted, not marked: the row leaves the mirror.
    world.run(world.profiles->deleteById(empfang.id));
    world.settle();
    EXPECT_EQ(accessOf(world.state()), (Access{true, ActiveAccessType::authenticatedUser, world.annaId, std::nullopt}));
}

TEST(AppLockService, UnlockingAnswersWhyItFailedAndChangesNothingThen)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    const Therapist tina = world.addTherapist("Tina", u"4821"_s);
    const Therapist tom = world.addTherapist("Tom");
    const UserProfile empfang = world.addLocalUser("receptionist", u"5937"_s);
    world.load();
    world.start();
    Therapist withoutId = tina;
    // A copy of tina that still has the right hash, so only the missing id can explain the
    // failure.
    withoutId.id.reset();

    struct Case {
        const char* name;
        std::function<PinVerificationResult()> unlock;
        PinVerificationResult want;
    };
    AppLockServiceImpl& lock = *world.appLock;
    // The results differ by cause: missingPin when the person exists but has no hash, unavailable
    // when there is nobody or nothing to unlock, invalidPin when a hash exists and does not match.
    // The receptionist's wrong PIN is tina's valid one, so a PIN opens only its owner's tile.
    const Case failures[] = {
        {"signed-in user, wrong PIN", [&] { return lock.unlockAuthenticatedUserWithPin(u"258148"_s); },
         PinVerificationResult::invalidPin},
        {"therapist, wrong PIN", [&] { return lock.unlockTherapistWithPin(tina, u"4822"_s); },
         PinVerificationResult::invalidPin},
        {"therapist without PIN", [&] { return lock.unlockTherapistWithPin(tom, u"4821"_s); },
         PinVerificationResult::missingPin},
        {"therapist without id", [&] { return lock.unlockTherapistWithPin(withoutId, u"4821"_s); },
         PinVerificationResult::unavailable},
        {"local user, wrong PIN", [&] { return lock.unlockLocalUserWithPin(empfang, u"4821"_s); },
         PinVerificationResult::invalidPin},
        {"questionnaire without its lock", [&] { return lock.unlockQuestionnaireWithPin(u"4821"_s); },
         PinVerificationResult::unavailable},
        {"the former built-in PIN", [&] { return lock.unlockTherapistWithPin(tina, u"0862"_s); },
         PinVerificationResult::invalidPin},
    };
    // Taken once before the loop, so each failure is measured against the starting state and not
    // against what the previous case left.
    const Access before = accessOf(world.state());
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.unlock(), c.want);
        world.settle();
        EXPECT_EQ(accessOf(world.state()), before);
    }
    // The failed attempts before it leave the right PIN usable.
    EXPECT_EQ(lock.unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::success);

    world.signOut();
    // The same PIN that just worked now gives unavailable, because after the sign-out there is no
    // user it could belong to.
    EXPECT_EQ(lock.unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::unavailable);
}

TEST(AppLockService, SettingAPinWritesTheRowKeepsACopyAndUpdatesTheStateAtOnce)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    const Therapist tina = world.addTherapist("Tina");
    world.load();
    world.start();
    ASSERT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::success);
    // A copy, since state() returns a temporary. It keeps the hash from before the change, and the
    // service is handed this older profile below.
    const UserProfile anna = *world.state().authenticatedUser;
    EXPECT_EQ(world.appLock->pinLengthForUserProfile(anna), 6);

    EXPECT_FALSE(world.run(world.appLock->setUserProfilePin(anna, u"4821"_s))) << "an administrator's PIN has 6 digits";
    // Has the six digits an administrator needs, so length is not the reason it is refused.
    EXPECT_FALSE(world.run(world.appLock->setUserProfilePin(anna, u"123456"_s))) << "weak";
    // Drops the requests recorded so far, so the copy found below can only come from the accepted
    // PIN.
    world.controls.clearRequests();
    ASSERT_TRUE(world.run(world.appLock->setUserProfilePin(anna, u"591736"_s)));
    // The state before any live list brought the new row.
    const UserProfile updated = *world.state().authenticatedUser;
    const Row row = world.run(world.service.from(u"user_profile"_s).select().eq(u"id"_s, world.annaId).single());
    EXPECT_EQ(row["unlock_pin_hash"], updated.unlockPinHash->toStdString());
    EXPECT_EQ(row["unlock_pin_salt"], updated.unlockPinSalt->toStdString());
    EXPECT_TRUE(PinUtils::verifyPin(*updated.unlockPinHash, u"591736"_s, *updated.unlockPinSalt));
    // Exact equality works because the fake clock has not moved since the write.
    EXPECT_EQ(row["unlock_pin_updated_at"], DateTime::now(world.clock).toUtc().toIso8601String().toStdString());
    // The copy is sent apart from the row write, so the queued work has to run before the recorded
    // calls are read.
    world.settle();
    const std::vector<Row> copies = world.controls.serverFunctionBodies(u"unlock_pin"_s);
    // With no recorded call the left side is nullopt and the comparison fails, where back() on an
    // empty vector would be undefined.
    EXPECT_EQ(copies.empty() ? std::nullopt : std::optional(copies.back()), (Row{{"action", "store"}, {"kind", "user"}, {"id", world.annaId}, {"pin", "591736"}}));

    ASSERT_TRUE(world.run(world.appLock->setTherapistPin(*tina.id, u"4821"_s)));
    EXPECT_TRUE(world.appLock->state().therapists.front().unlockPinHash);

    // A write the backend refuses: false, and the state as it was.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"500"_s), RequestMatch{RequestKind::Table, u"user_profile"_s});
    EXPECT_FALSE(world.run(world.appLock->setOwnPin(u"847362"_s)));
    EXPECT_EQ(world.state().authenticatedUser->unlockPinHash, updated.unlockPinHash);
    EXPECT_TRUE(world.run(world.appLock->setOwnPin(u"847362"_s)));
}

// PINs stored in the chained form of before: the right PIN still unlocks and its row then holds the
// memory-hard form (a new salt, the same PIN); a wrong PIN changes nothing. Anna is an administrator, so
// the therapists' and local users' rows are hers to write as well.
TEST(AppLockService, AnOlderHashStillUnlocksAndIsReplacedByTheMemoryHardOne)
{
    LockWorld world;
    const QString oldSalt = u"alt-salz"_s;
    // Hashes with pin_hash directly, where setBackendPin would use the current form, and leaves
    // unlock_pin_updated_at alone so that the test can tell whether the upgrade touches it.
    const auto setOldPin = [&](const QString& table, qint64 id, const QString& pin) {
        world.run(world.service.from(table)
                      .update(Row{{"unlock_pin_hash", pin_hash::hash(pin, oldSalt).toStdString()}, {"unlock_pin_salt", oldSalt.toStdString()}})
                      .eq(u"id"_s, id)
                      .execute());
    };
    setOldPin(u"user_profile"_s, world.annaId, u"258147"_s);
    const Therapist tina = world.addTherapist("Tina");
    setOldPin(u"therapist"_s, *tina.id, u"4821"_s);
    const UserProfile empfang = world.addLocalUser("receptionist");
    setOldPin(u"user_profile"_s, empfang.id, u"5937"_s);
    world.load();
    world.start();

    AppLockServiceImpl& lock = *world.appLock;
    struct Case {
        const char* name;
        QString table;
        qint64 id;
        QString pin;
        // Takes the PIN as an argument because each case unlocks three times: with a wrong PIN,
        // with the right one against the old hash, and with the right one against the new hash.
        std::function<PinVerificationResult(const QString&)> unlock;
    };
    const Case cases[] = {
        {"the signed-in user", u"user_profile"_s, world.annaId, u"258147"_s,
         [&](const QString& pin) { return lock.unlockAuthenticatedUserWithPin(pin); }},
        {"a therapist", u"therapist"_s, *tina.id, u"4821"_s,
         [&](const QString& pin) {
             // Fetched from the state on each call, since the entity from addTherapist has no hash
             // at all and the stored hash changes between the calls.
             const std::vector<Therapist> shown = world.state().therapists;
             return lock.unlockTherapistWithPin(*std::find_if(shown.begin(), shown.end(), [&](const Therapist& t) { return t.id == tina.id; }), pin);
         }},
        {"a local user", u"user_profile"_s, empfang.id, u"5937"_s,
         [&](const QString& pin) {
             const std::vector<UserProfile> shown = world.state().localUsers;
             return lock.unlockLocalUserWithPin(*std::find_if(shown.begin(), shown.end(), [&](const UserProfile& u) { return u.id == empfang.id; }), pin);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queries the backend anew on each call, so it shows what is stored there and not what the
        // mirror holds.
        const auto stored = [&] { return world.run(world.service.from(c.table).select().eq(u"id"_s, c.id).single()); };
        EXPECT_EQ(c.unlock(u"9137"_s), PinVerificationResult::invalidPin);
        world.settle();
        EXPECT_EQ(stored()["unlock_pin_salt"], oldSalt.toStdString()) << "a wrong PIN changes nothing";

        EXPECT_EQ(c.unlock(c.pin), PinVerificationResult::success);
        // The unlock returns before its row is rewritten, so the test polls until the salt differs
        // from the old one.
        ASSERT_TRUE(lumrik::test::runUntil([&] { return stored()["unlock_pin_salt"] != oldSalt.toStdString(); }));
        const Row row = stored();
        const QString hash = QString::fromStdString(row["unlock_pin_hash"].get<std::string>());
        const QString salt = QString::fromStdString(row["unlock_pin_salt"].get<std::string>());
        EXPECT_FALSE(PinUtils::needsRehash(hash));
        EXPECT_TRUE(PinUtils::verifyPin(hash, c.pin, salt));
        EXPECT_TRUE(row["unlock_pin_updated_at"].is_null()) << "the PIN itself did not change";
        // Brings the rewritten row into the state; the last unlock is then checked against the new
        // hash and salt.
        world.settle();
        EXPECT_EQ(c.unlock(c.pin), PinVerificationResult::success) << "the new form unlocks";
    }
}

// The backend lets only an administrator's account write a therapist's PIN: the therapist herself sets hers
// on a device signed in as one.
TEST(AppLockService, OnlyAdministratorsAndTheTherapistThemselvesOnAnAdministratorsDeviceSetTherapistPins)
{
    LockWorld world;
    // Anna is an administrator by default. Her role has to change before load(), since the lock
    // reads it from the mirror.
    world.setBackendRole(world.annaId, "receptionist");
    const Therapist tina = world.addTherapist("Tina", u"4821"_s);
    const Therapist tom = world.addTherapist("Tom");
    world.load();
    world.start();
    EXPECT_EQ(world.state().effectiveRole(), UserRole::receptionist);
    EXPECT_FALSE(world.appLock->canRegenerateTherapistPin(*tom.id));
    EXPECT_FALSE(world.run(world.appLock->setTherapistPin(*tom.id, u"5937"_s)));
    EXPECT_FALSE(world.run(world.appLock->setUserProfilePin(*world.state().authenticatedUser, u"5937"_s)));

    // Tina is now in charge, but the account behind the device is still a receptionist's. That is
    // why even her own PIN is refused in the next lines.
    ASSERT_EQ(world.appLock->unlockTherapistWithPin(tina, u"4821"_s), PinVerificationResult::success);
    EXPECT_FALSE(world.appLock->canRegenerateTherapistPin(*tina.id)) << "a receptionist's device";
    EXPECT_FALSE(world.run(world.appLock->setOwnPin(u"5937"_s)));
    EXPECT_FALSE(world.run(world.appLock->setQuestionnairePin(u"5937"_s))) << "administrators only";

    // Only the role of the signed-in account changes; tina and tom stay as they were. The reload
    // brings the role to the lock, and the repeated unlock makes sure tina is in charge whatever
    // the reload did to the active person.
    world.setBackendRole(world.annaId, "admin");
    world.load();
    ASSERT_EQ(world.appLock->unlockTherapistWithPin(tina, u"4821"_s), PinVerificationResult::success);
    EXPECT_TRUE(world.appLock->canRegenerateTherapistPin(*tina.id));
    // An administrator's account behind the device does not give tina an administrator's rights:
    // she reaches her own PIN and not tom's.
    EXPECT_FALSE(world.appLock->canRegenerateTherapistPin(*tom.id));
    EXPECT_TRUE(world.run(world.appLock->setOwnPin(u"5937"_s)));
}

TEST(AppLockService, QuestionnaireModeLocksToTheQuestionnairePinAndHandsTheDeviceBack)
{
    LockWorld world;
    world.setBackendPin(u"user_profile"_s, world.annaId, u"258147"_s);
    world.load();
    world.start();
    ASSERT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::success);

    // Nested screens: the mode stays until the last one ends; ending more than began keeps zero.
    world.appLock->setQuestionnaireActive(false);
    EXPECT_FALSE(world.state().questionnaireActive);
    for (int i = 0; i < 100; ++i)
        world.appLock->setQuestionnaireActive(true);
    world.appLock->setQuestionnaireActive(false);
    EXPECT_TRUE(world.state().questionnaireActive);
    for (int i = 0; i < 98; ++i)
        world.appLock->setQuestionnaireActive(false);
    EXPECT_TRUE(world.state().questionnaireActive) << "depth 1 left";

    // Without a questionnaire PIN an ordinary lock.
    world.appLock->lock();
    EXPECT_TRUE(world.state().locked);
    EXPECT_FALSE(world.state().questionnaireLock);
    ASSERT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"258147"_s), PinVerificationResult::success);

    // Anna is in charge here as an administrator, which setting this PIN requires.
    ASSERT_TRUE(world.run(world.appLock->setQuestionnairePin(u"4821"_s)));
    EXPECT_TRUE(world.state().hasQuestionnairePin());
    world.appLock->lock();
    EXPECT_TRUE(world.state().locked);
    EXPECT_TRUE(world.state().questionnaireLock);
    EXPECT_EQ(world.appLock->unlockQuestionnaireWithPin(u"4822"_s), PinVerificationResult::invalidPin);
    // The questionnaire PIN ends the questionnaire and its lock but does not open the device: what
    // remains is the ordinary lock, so whoever filled in the form gets no further.
    EXPECT_EQ(world.appLock->unlockQuestionnaireWithPin(u"4821"_s), PinVerificationResult::success);
    EXPECT_TRUE(world.state().locked) << "staff unlock with their own PIN";
    EXPECT_FALSE(world.state().questionnaireLock);
    EXPECT_FALSE(world.state().questionnaireActive);

    // One begin and one end. Had the depth of 1 from before survived the unlock, it would now be 1
    // + 1 - 1 = 1 and the mode would still be active.
    world.appLock->setQuestionnaireActive(true);
    world.appLock->setQuestionnaireActive(false);
    EXPECT_FALSE(world.state().questionnaireActive) << "the depth started again at zero";
}

TEST(AppLockService, ATestPracticeUsesOrdinaryHashesOfItsKnownPins)
{
    LockWorld world;
    // Has a PIN of his own before the practice is marked, while tina and anna have none. Marking
    // then fills in only the missing ones.
    const Therapist kept = world.addTherapist("Kurt", u"4821"_s);
    const Therapist tina = world.addTherapist("Tina");
    world.controls.markTestPractice(world.officeA);
    world.testPractice = true;
    world.load();
    world.start();
    EXPECT_TRUE(world.state().isTestPractice);
    // No test code gave anna a PIN; the one that came with the marking is enough to lock the
    // restored session.
    EXPECT_TRUE(world.state().locked);
    EXPECT_FALSE(world.state().currentAccessNeedsPinSetup());

    // The known PIN of therapists and local users does not open the administrator, who has a
    // separate six-digit one.
    EXPECT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"0862"_s), PinVerificationResult::invalidPin);
    EXPECT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"294716"_s), PinVerificationResult::success);
    const Therapist provisioned = world.state().therapists.at(1);
    // The list is read by position, with Kurt at 0 and tina at 1; this stops the test if the order
    // ever differs.
    ASSERT_EQ(provisioned.id, tina.id);
    EXPECT_EQ(world.appLock->unlockTherapistWithPin(provisioned, u"0862"_s), PinVerificationResult::success);
    EXPECT_EQ(world.appLock->unlockTherapistWithPin(world.state().therapists.at(0), u"0862"_s),
              PinVerificationResult::invalidPin)
        << "a PIN set before stays";
    EXPECT_EQ(world.appLock->unlockTherapistWithPin(world.state().therapists.at(0), u"4821"_s),
              PinVerificationResult::success);
    EXPECT_EQ(*world.state().activeTherapistId, *kept.id);

    // Anna takes the device back from Kurt, so the refusals below happen with an administrator in
    // charge and are not a matter of rights.
    ASSERT_EQ(world.appLock->unlockAuthenticatedUserWithPin(u"294716"_s), PinVerificationResult::success);
    // The same PINs are accepted in other tests, 591736 for anna and 5937 for tina, so it is the
    // test practice that refuses them. The questionnaire PIN is exempt and can still be set.
    EXPECT_FALSE(world.run(world.appLock->setOwnPin(u"591736"_s)));
    EXPECT_FALSE(world.run(world.appLock->setUserProfilePin(*world.state().authenticatedUser, u"591736"_s)));
    EXPECT_FALSE(world.run(world.appLock->setTherapistPin(*tina.id, u"5937"_s)));
    EXPECT_TRUE(world.run(world.appLock->setQuestionnairePin(u"5937"_s)));
}
