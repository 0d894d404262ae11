// The session listener on a device where another account was signed in before: that account's local data
// goes before the new one's is shown or loaded, and never mixes with it.
#include <functional>
#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/data/services/sync/subscription_service.h"
#include "app/ui/office/main/route_table.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/session/session_listener.h"
#include "app/ui/shared/views/errors/error_surface.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// Records what the local mirror holds when a load starts.
class RecordingSync final : public SubscriptionService {
public:
    // The body runs straight through without suspending, so onLoad sees the mirror as it stands
    // when the load begins. A wipe that came later than this call would still show the old rows.
    QCoro::Task<void> initialLoad() override
    {
        ++runs;
        if (onLoad)
            onLoad();
        co_return;
    }
    // The channels are the real orchestrator's; here a sign-in counts as its load.
    QCoro::Task<void> restartAfterSignIn() override { co_await initialLoad(); }
    // Not counted in runs, so the expected run counts stand for sign-in loads alone.
    QCoro::Task<void> forceFullResync() override { co_return; }
    void resetInitialBaseLoad() override {}
    ValueNotifier<bool>& initialBaseLoadDone() override { return done; }

    int runs = 0;
    std::function<void()> onLoad;
    ValueNotifier<bool> done{false};
};

const QString kBerndPassword = u"geheim-Bernd-1"_s;

// A device last used by Anna: her session is open, her two rooms are in the local mirror and her
// id is stored as the last user. Bernd has an account in the same practice but has not signed in
// yet. The listener is built but does nothing for a test until attach() is called, so a test can
// change the session first.
struct UserChangeWorld : sync_test::SyncWorld {
    UserChangeWorld()
    {
        annaId = client->currentSession()->user.id;
        berndId = backend.createUserOfPracticeA(u"bernd@praxis-a.de"_s, kBerndPassword);
        seedRooms(2);
        // Fills the mirror through the entity service directly, not through sync, so runs is still
        // 0 when a test starts.
        run(entities.initialLoadFromRemote<Room>());
        locator.registerSingleton<AppDatabase>(database.db);
        locator.registerSingleton<ToastService>(toasts);
        locator.registerSingleton<SubscriptionService>(sync);
        locator.registerSingleton<UniversalEntityService>(sync_test::unowned(entities));
        preferences->setString(SessionListener::kLastAuthenticatedUserIdKey, annaId);
        // Counts the rows at the start of the load. An empty optional means that no load ever
        // started, while 0 means that one started on an emptied table.
        sync->onLoad = [this] { roomsAtLoad = database.handle().select(u"SELECT id FROM room"_s).size(); };
        AppRouter::setRoot(&router);
    }
    // The global root points at a member, so it is cleared here, before the members are destroyed.
    ~UserChangeWorld() { AppRouter::setRoot(nullptr); }

    void attach() { run(listener.initSupabase()); }
    // Alternates between the scheduler and the Qt event loop because work finished in one can
    // queue work in the other. Fifty rounds bound the wait, with at most 5 ms of events in each.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            scheduler.flush();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    void signOut() { run(client->signOut(SignOutScope::Local)); }
    void signIn(const QString& email, const QString& password)
    {
        run(client->signInWithPassword(email, password));
        settle();
    }
    std::optional<QString> lastUser() const { return preferences->getString(SessionListener::kLastAuthenticatedUserIdKey); }

    QString annaId;
    QString berndId;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<RecordingSync> sync = std::make_shared<RecordingSync>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::optional<std::size_t> roomsAtLoad;
    // The guards ask for the session on each call instead of keeping a copy, so the router follows
    // a sign-out or a change of user.
    AppRouter router{AuthGuard([this] { return client->currentSession(); }),
                     OfficeGuard([this] { return client->currentSession(); }), appRouteTable(), buildErrorSurface};
    // Declared last because it is built from the preferences above, and so it is also destroyed
    // first, while they still exist.
    SessionListener listener{client, locator, preferences};
};

} // namespace

TEST(SessionUserChange, TheSameUserKeepsTheDataAndAnotherUserFindsItGoneBeforeTheLoad)
{
    UserChangeWorld world;
    // Anna's session is still open, so attaching alone leads to the first load, without a sign-in.
    world.attach();
    world.settle();
    ASSERT_EQ(world.sync->runs, 1);
    EXPECT_EQ(world.roomsAtLoad, 2u) << "the same user again: nothing cleared";
    EXPECT_FALSE(world.log.contains(u"🧹"_s));

    world.signOut();
    world.signIn(u"bernd@praxis-a.de"_s, kBerndPassword);
    ASSERT_EQ(world.sync->runs, 2);
    EXPECT_EQ(world.roomsAtLoad, 0u) << "the previous user's rows are gone before the load";
    EXPECT_TRUE(world.log.contains(u"🧹 Anderer Zugang als zuletzt ("_s + world.annaId + u" → "_s + world.berndId
                                   + u") — lokalen Cache leeren."_s));
    EXPECT_EQ(world.lastUser(), world.berndId);
    EXPECT_EQ(world.router.stackNames(), QStringList{u"MainScaffold"_s});
}

TEST(SessionUserChange, AWipeThatFailsShowsAndLoadsNothingAndSignsTheNewUserOut)
{
    UserChangeWorld world;
    // Signs Anna out before the listener is attached; otherwise attaching would load her data and
    // runs could not stay at 0.
    world.signOut();
    world.attach();
    // The previous user's rows cannot be deleted.
    world.database.handle().execute(
        u"CREATE TRIGGER keep_rooms BEFORE DELETE ON room BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"_s);

    // The wipe's delete hits the trigger, whose ABORT makes the statement fail and undoes what it
    // had changed.
    world.signIn(u"bernd@praxis-a.de"_s, kBerndPassword);
    EXPECT_EQ(world.sync->runs, 0);
    EXPECT_EQ(world.router.stackNames(), QStringList{u"LoginRoute"_s});
    EXPECT_FALSE(world.client->currentSession());
    EXPECT_EQ(world.lastUser(), world.annaId) << "the next sign-in tries again";
    ASSERT_FALSE(world.toasts->shown.empty());
    EXPECT_EQ(world.toasts->shown.front(),
              u"error: Die Daten des zuvor angemeldeten Kontos konnten nicht von diesem Gerät entfernt werden. "
              "Bitte melde dich erneut an."_s);
    EXPECT_TRUE(world.log.contains(u"⚠️ Cache-Aufraeumen beim Kontowechsel fehlgeschlagen: "_s));
    // Both seeded rooms are still there, so the failure really came from the wipe and the stored
    // id still matches the data on the device.
    EXPECT_EQ(world.localRoomIds().size(), 2u);
}
