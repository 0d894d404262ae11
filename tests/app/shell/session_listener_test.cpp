/*
 * Drives the session listener with sign-ins and scripted auth events and checks what follows from
 * them: the router's pages, the requests sent to the backend, the number of load runs, the toasts
 * and the log. A World holds an embedded backend on fake time, the client that can be scripted, a
 * router and the listener. A test signs in before attach() for a stored session or after it for a
 * new one, then calls settle() so that the listener's work is done before anything is compared.
 */
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/session/session_listener.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "platform/log/dev_log.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/shell/scripted_auth_client.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Counts load runs; a run stays open until the test lets it end, so a second session event arrives while
// one is in flight.
class CountingSync final : public SubscriptionService {
public:
    // Counted on entry, so a run that is still open or fails later is included. The wait uses a Qt
    // timer and not the fake scheduler, so it moves on when settle() turns the event loop.
    // failLoads is read after the wait, so its value at the time of release decides the outcome.
    QCoro::Task<void> initialLoad() override
    {
        ++runs;
        while (!releaseLoads)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failLoads)
            throw StateError(u"Laden fehlgeschlagen"_s);
    }
    // The channels are the real orchestrator's; here a sign-in counts as its load.
    QCoro::Task<void> restartAfterSignIn() override { co_await initialLoad(); }
    QCoro::Task<void> forceFullResync() override { co_return; }
    void resetInitialBaseLoad() override {}
    // Stays false, since no method of this class sets it, whatever becomes of a load.
    ValueNotifier<bool>& initialBaseLoadDone() override { return done; }

    int runs = 0;
    // With the default of true, a load ends without waiting; a test sets it to false to hold the
    // run open.
    bool releaseLoads = true;
    bool failLoads = false;
    ValueNotifier<bool> done{false};
};

const QString password = u"Sehr-Geheim-2024"_s;

// A member of practice A (anna) on a client whose auth events the test can add to, a root router, and the
// listener, attached when the test says so.
struct World {
    World()
    {
        // The practice comes first because its generated id goes into anna's profile. Both rows
        // are written through the service client, as set-up and not as requests of the client
        // under test.
        officeA = await(scheduler, service->from(u"office"_s).insert(Row{{"name", "Praxis A"}}).single())["id"].get<qint64>();
        anna = backend.createUser(u"anna@praxis-a.de"_s, password);
        await(scheduler, service->from(u"user_profile"_s)
                             .insert(Row{{"uuid", anna.id.toStdString()}, {"office_id", officeA},
                                         {"email", "anna@praxis-a.de"}, {"role", "admin"}})
                             .single());
        locator.registerSingleton<SubscriptionService>(sync);
        locator.registerSingleton<ToastService>(toasts);
        // The root router is static and points to a member of this world, so the destructor clears
        // it. Two worlds must therefore not overlap; the test that needs two gives each its own
        // block.
        AppRouter::setRoot(&router);
    }
    ~World() { AppRouter::setRoot(nullptr); }

    void attach() { lumrik::test::runOnFakeTime(scheduler, listener.initSupabase()); }
    // Goes through the scripted client, whose wrapped backend reports the sign-in; signOut() calls
    // that backend directly, and its event reaches the listener by the same forwarding.
    void signIn(const QString& email = u"anna@praxis-a.de"_s)
    {
        lumrik::test::runOnFakeTime(scheduler, client->signInWithPassword(email, password));
    }
    void signOut() { lumrik::test::runOnFakeTime(scheduler, backend.signOut(SignOutScope::Local)); }
    // Turns the event loop 50 times, with at most 5 ms for each processEvents() call, so that
    // chains of tasks and short timers can finish. The fake clock does not move here; a test that
    // waits for a timeout has to advance the scheduler itself.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            lumrik::test::drainEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Requests of this client by operation ("rpc", "refreshSession", ...) and target.
    int requests(const QString& operation, const QString& target = {}) const
    {
        int count = 0;
        // The log also holds requests of other clients, such as the service client used for
        // set-up. The client id keeps them out, and an empty target matches every target.
        for (const LoggedRequest& request : backend.controls().requests()) {
            if (request.clientId == backend.clientId() && request.operation == operation
                && (target.isEmpty() || request.target == target))
                ++count;
        }
        return count;
    }
    SessionReader reader()
    {
        // Asks for the session at the time of the call, so the router's guards see each sign-in
        // and sign-out and not the state at construction.
        return [this] { return client->currentSession(); };
    }

    // The order of the members matters: clock and scheduler exist before the backend that uses
    // them, and the listener comes last, so it is destroyed before the client, locator and
    // preferences it was given.
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend_ = std::make_shared<LocalBackend>(optionsFor(clock, scheduler));
    LocalBackend& backend = *backend_;
    std::unique_ptr<LocalBackend> service = backend.newServiceClient();
    std::shared_ptr<ScriptedAuthClient> client = std::make_shared<ScriptedAuthClient>(backend_);
    qint64 officeA = 0;
    AuthUser anna;
    ServiceLocator locator;
    std::shared_ptr<CountingSync> sync = std::make_shared<CountingSync>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    AppRouter router{AuthGuard(reader()), OfficeGuard(reader()), appRouteTable(), buildErrorSurface};
    SessionListener listener{client, locator, preferences};
};

} // namespace

TEST(SessionListener, AStoredSessionGoesToTheCalendarAndDoesTheOneTimeWorkOnce)
{
    World world;
    // Signed in before the listener is attached, so the session is found at start and not through
    // a sign-in event.
    world.signIn();
    const AuthSession stored = *world.client->currentSession();
    // Drops the requests of the sign-in, so the counts below contain what the listener causes.
    world.backend.controls().clearRequests();
    DevLogCapture log;

    world.attach();
    EXPECT_TRUE(world.router.stackNames().isEmpty()) << "nothing before the first frame";
    world.settle();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    EXPECT_EQ(world.router.activeTab(), u"CalendarRoute"_s);
    EXPECT_EQ(world.requests(u"rpc"_s, u"accept_office_invitation_by_email"_s), 1);
    EXPECT_EQ(world.requests(u"refreshSession"_s), 1);
    EXPECT_EQ(world.sync->runs, 1);
    EXPECT_EQ(world.preferences->getString(SessionListener::kLastAuthenticatedUserIdKey), world.anna.id);

    // The client's own initial-session event does nothing.
    world.client->send(AuthChange{AuthChangeEvent::InitialSession, stored});
    world.settle();
    EXPECT_TRUE(log.contains(u"⏭️ initialSession – skipping (handled at startup or irrelevant)."_s));
    EXPECT_EQ(world.requests(u"rpc"_s, u"accept_office_invitation_by_email"_s), 1);

    // The same token again only navigates.
    world.router.navigate(LicensesRoute());
    world.client->send(AuthChange{AuthChangeEvent::SignedIn, stored});
    world.settle();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
    EXPECT_TRUE(log.contains(u"⏭️ Session already handled — skipping one-time work."_s));
    EXPECT_EQ(world.requests(u"rpc"_s, u"accept_office_invitation_by_email"_s), 1);
    EXPECT_EQ(world.requests(u"refreshSession"_s), 1);
    EXPECT_EQ(world.sync->runs, 1);
}

TEST(SessionListener, ARefreshThatTimesOutIsSkippedAndARefusedOneSignsOut)
{
    {
        World world;
        world.signIn();
        // Lets one token request time out after 10 fake seconds. Advancing by 11 passes that point
        // without real waiting.
        world.backend.controls().timeOutNext(1, std::chrono::seconds(10),
                                             RequestMatch{RequestKind::Auth, u"token"_s});
        DevLogCapture log;
        world.attach();
        world.settle();
        world.scheduler.advance(std::chrono::seconds(11));
        world.settle();
        EXPECT_EQ(log.lines().filter(u"📴 Session refresh übersprungen (offline): "_s).size(), 1);
        EXPECT_TRUE(world.client->currentSession()) << "the stored session stays";
        // The load runs although the refresh failed, because the stored session is still used.
        EXPECT_EQ(world.sync->runs, 1);
    }
    {
        World world;
        world.signIn();
        // This time the server refuses the token. The session is given up and no load starts,
        // unlike after the timeout above.
        world.backend.controls().failNext(
            1, BackendError(u"Invalid Refresh Token: Refresh Token Not Found"_s, u"refresh_token_not_found"_s),
            RequestMatch{RequestKind::Auth, u"token"_s});
        DevLogCapture log;
        world.attach();
        world.settle();
        EXPECT_TRUE(log.contains(
            u"❌ Session refresh failed: Invalid Refresh Token: Refresh Token Not Found (refresh_token_not_found)"_s));
        EXPECT_FALSE(world.client->currentSession());
        EXPECT_EQ(world.sync->runs, 0);
    }
}

TEST(SessionListener, ARecoveryLinkOpensThePasswordSetUpAndTheInvitationPageStays)
{
    World world;
    world.attach();
    world.signIn();
    world.settle();
    // The sign-in has already loaded once, so the later check compares with this number and not
    // with 0.
    const int runs = world.sync->runs;
    const AuthSession session = *world.client->currentSession();

    world.client->send(AuthChange{AuthChangeEvent::PasswordRecovery, session});
    world.settle();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"SetPasswordRoute"_s});
    EXPECT_EQ(world.sync->runs, runs) << "no load";

    world.router.replaceAll({InviteAcceptedRoute(InviteAcceptedRouteArgs{.email = u"anna@praxis-a.de"_s})});
    DevLogCapture log;
    // A full sign-out and sign-in while the invitation page is open: a new session that would
    // otherwise lead to the scaffold.
    world.signOut();
    world.signIn();
    world.settle();
    EXPECT_EQ(world.router.stackNames(), QStringList{u"InviteAcceptedRoute"_s});
    EXPECT_TRUE(log.contains(u"🛑 Einladungs-Landingpage aktiv — Auto-Navigation unterdrückt."_s));
}

TEST(SessionListener, AnExpiredSignInLinkIsToldToTheUser)
{
    World world;
    world.attach();
    world.client->sendError(std::make_exception_ptr(BackendError(u"Email link is invalid or has expired"_s, u"otp_expired"_s)));
    // An error with another code. The exact comparison below holds a single toast, so this one
    // must not reach the user.
    world.client->sendError(std::make_exception_ptr(BackendError(u"Database error"_s, u"500"_s)));
    world.settle();
    EXPECT_EQ(world.toasts->shown,
              std::vector<QString>{
                  u"error: Der Login-Link ist abgelaufen oder wurde bereits verwendet. Bitte fordere einen neuen Link an."_s});
}

TEST(SessionListener, SigningInJoinsThePracticesThatInvitedTheAddressOnce)
{
    World world;
    const qint64 invitingPractice =
        await(world.scheduler, world.service->from(u"office"_s).insert(Row{{"name", "Praxis P"}}).single())["id"].get<qint64>();
    const AuthUser invited = world.backend.createUser(u"anna@praxis.de"_s, password);
    // The address is written with capitals, while the account uses small letters; the invitation
    // has to be found all the same.
    await(world.scheduler, world.service->from(u"office_invitation"_s)
                               .insert(Row{{"office_id", invitingPractice}, {"email", "Anna@Praxis.de"}})
                               .single());
    world.attach();

    // The second round repeats the sign-in with the invitation already accepted: there must still
    // be one profile, and the practice must stay in the session.
    for (int signIn = 0; signIn < 2; ++signIn) {
        SCOPED_TRACE(signIn);
        world.signIn(u"anna@praxis.de"_s);
        world.settle();
        const std::optional<AuthSession> session = world.client->currentSession();
        ASSERT_TRUE(session);
        // value() gives a null row if the key is absent, so a session that was not refreshed fails
        // the comparison instead of throwing.
        EXPECT_EQ(session->user.appMetadata.value("office_id", Row()), Row(invitingPractice)) << "the refreshed session";
        const std::vector<Row> profiles = await(
            world.scheduler, world.service->from(u"user_profile"_s).select().eq(u"uuid"_s, rowValue(invited.id)).list());
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles.front()["office_id"], invitingPractice);
        EXPECT_EQ(profiles.front()["role"], "receptionist");
        EXPECT_EQ(profiles.front()["email"], "anna@praxis.de");
        const Row invitation = await(world.scheduler, world.service->from(u"office_invitation"_s).select().single());
        EXPECT_TRUE(invitation["accepted_at"].is_string());
        EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s}) << "a member now";
        world.signOut();
    }
}

TEST(SessionListener, ASignInLoadsOnceAndASignInAfterASignOutLoadsAgain)
{
    World world;
    world.attach();
    world.signIn();
    world.settle();
    EXPECT_EQ(world.sync->runs, 1);

    // The same user reported again (a profile update) loads nothing again.
    lumrik::test::runOnFakeTime(world.scheduler, world.backend.updatePassword(password + u"-neu"_s));
    world.settle();
    EXPECT_EQ(world.sync->runs, 1);

    world.signOut();
    // The signIn() helper uses the old password, which no longer fits after the update, so the
    // call is written out here.
    lumrik::test::runOnFakeTime(world.scheduler,
                                world.client->signInWithPassword(u"anna@praxis-a.de"_s, password + u"-neu"_s));
    world.settle();
    EXPECT_EQ(world.sync->runs, 2);
}

TEST(SessionListener, ASecondSessionWhileTheLoadRunsDoesNotStartAnotherAndAFailedLoadCanRunAgain)
{
    World world;
    world.attach();
    // Set before the sign-in so that the first load stays open over the sign-out and the second
    // sign-in; failLoads already decides how it will end.
    world.sync->releaseLoads = false;
    world.sync->failLoads = true;
    world.signIn();
    world.settle();
    DevLogCapture log;
    world.signOut();
    world.signIn();
    world.settle();
    EXPECT_EQ(world.sync->runs, 1);
    EXPECT_TRUE(log.contains(u"⏳ Initial load already in progress, skipping."_s));

    world.sync->releaseLoads = true;
    world.settle();
    // Cleared after settle(), when the open load has read the flag and failed. Cleared earlier,
    // that load would succeed and the last expectation would test something else.
    world.sync->failLoads = false;
    world.signOut();
    world.signIn();
    world.settle();
    EXPECT_EQ(world.sync->runs, 2) << "a failed load leaves the next session free to load";
}
