#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "app/data/di/service_locator.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/session/session_listener.h"
#include "platform/log/dev_log.h"
#include "tests/app/backend/backend_world.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Counts load runs; a run stays open until the test lets it end, so a second session event arrives while
// one is in flight.
class CountingSync final : public SubscriptionService {
public:
    QCoro::Task<void> initialLoad() override
    {
        ++runs;
        while (!releaseLoads)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (failLoads)
            throw StateError(u"Laden fehlgeschlagen"_s);
    }
    QCoro::Task<void> forceFullResync() override { co_return; }
    void resetInitialBaseLoad() override {}
    ValueNotifier<bool>& initialBaseLoadDone() override { return done; }

    int runs = 0;
    bool releaseLoads = true;
    bool failLoads = false;
    ValueNotifier<bool> done{false};
};

const QString password = u"Sehr-Geheim-2024"_s;

struct World {
    World()
    {
        backend.createUser(u"anna@praxis-a.de"_s, password);
        locator.registerSingleton<SubscriptionService>(sync);
        lumrik::test::runOnFakeTime(scheduler, listener.initSupabase());
    }
    void signIn() { lumrik::test::runOnFakeTime(scheduler, backend.signInWithPassword(u"anna@praxis-a.de"_s, password)); }
    void signOut() { lumrik::test::runOnFakeTime(scheduler, backend.signOut(SignOutScope::Local)); }
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            lumrik::test::drainEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend_ = std::make_shared<LocalBackend>(optionsFor(clock, scheduler));
    LocalBackend& backend = *backend_;
    ServiceLocator locator;
    std::shared_ptr<CountingSync> sync = std::make_shared<CountingSync>();
    SessionListener listener{backend_, locator};
};

} // namespace

TEST(SessionListener, ASignInLoadsOnceAndASignInAfterASignOutLoadsAgain)
{
    World world;
    world.signIn();
    world.settle();
    EXPECT_EQ(world.sync->runs, 1);

    // The same session reported again (a profile update) does no one-time work.
    DevLogCapture log;
    lumrik::test::runOnFakeTime(world.scheduler, world.backend.updatePassword(password + u"-neu"_s));
    world.settle();
    EXPECT_EQ(world.sync->runs, 1);

    world.signOut();
    const QString next = password + u"-neu"_s;
    lumrik::test::runOnFakeTime(world.scheduler, world.backend.signInWithPassword(u"anna@praxis-a.de"_s, next));
    world.settle();
    EXPECT_EQ(world.sync->runs, 2);
}

TEST(SessionListener, ASecondSessionWhileTheLoadRunsDoesNotStartAnotherAndAFailedLoadCanRunAgain)
{
    World world;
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
    world.sync->failLoads = false;
    world.signOut();
    world.signIn();
    world.settle();
    EXPECT_EQ(world.sync->runs, 2) << "a failed load leaves the next session free to load";
}
