/*
 * Subscribes channels to table changes, writes through clients and compares the recorded statuses
 * and events with what the writes returned. Each test follows the same order: listen() registers
 * the callbacks, the event loop runs until the channel has joined, the writes are made, and the
 * loop runs again before anything recorded is read. Behaviour common to both backends is tested
 * with ConformanceTest and settle(), while injected failures use the embedded backend alone and
 * drainEvents().
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/values/date_time.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// What one channel heard: its statuses and its change events, in order.
struct Heard {
    std::vector<ChannelStatus> statuses;
    std::vector<ChangeEvent> events;
};

// Both callbacks write into heard by reference, so it has to outlive the channel's deliveries. The
// tests declare it before the channel for that reason. The change handler is registered before
// subscribe() is called, and the text that may come with a status is ignored.
std::shared_ptr<RealtimeChannel> listen(BackendClient& client, const QString& name, const QString& table, Heard& heard,
                                        std::optional<ChangeFilter> filter = std::nullopt,
                                        ChangeEventFilter event = ChangeEventFilter::All)
{
    auto channel = client.channel(name);
    channel->onPostgresChanges(event, table, std::move(filter), [&heard](const ChangeEvent& e) { heard.events.push_back(e); })
        .subscribe([&heard](ChannelStatus status, const std::optional<QString>&) { heard.statuses.push_back(status); });
    return channel;
}

class BackendRealtime : public ConformanceTest {};

// The embedded backend's failure controls have no counterpart on a server.
class LocalBackendRealtime : public ::testing::Test {
protected:
    BackendWorld world;
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendRealtime);

TEST_P(BackendRealtime, PatientChannelSubscribesAndHearsInsertUpdateAndDeleteInCommitOrder)
{
    Heard heard;
    auto channel = listen(world.a, u"public:patient"_s, u"patient"_s, heard);
    // Subscribing only starts the join; the status arrives once the event loop has run.
    EXPECT_EQ(channel->state(), ChannelState::Joining);
    world.settle();
    EXPECT_EQ(heard.statuses, std::vector<ChannelStatus>{ChannelStatus::Subscribed});
    EXPECT_EQ(channel->state(), ChannelState::Joined);

    const Row inserted = world.insert(world.a, u"patient"_s, Row{{"first_name", "P"}, {"last_name", "Q"}, {"office_id", world.officeA}});
    // Moves the test clock 1.5 milliseconds, so the update falls at a later instant than the
    // insert.
    world.clock.advanceMicros(1'500);
    const Row updated = world.await(world.a.from(u"patient"_s).update(Row{{"last_name", "R"}}).eq(u"id"_s, inserted["id"]).single());
    world.await(world.a.from(u"patient"_s).deleteRows().eq(u"id"_s, inserted["id"]).execute());
    if (!world.isPostgres()) {
        // The server's answers themselves come through the event loop, which may deliver events meanwhile.
        EXPECT_TRUE(heard.events.empty()) << "events arrive through the event loop";
    }
    world.settle();

    // Fatal, because the events are accessed by index below.
    ASSERT_EQ(heard.events.size(), 3u);
    EXPECT_EQ(heard.events[0].type, ChangeType::Insert);
    EXPECT_EQ(heard.events[0].table, u"patient"_s);
    EXPECT_EQ(heard.events[0].newRow, inserted);
    EXPECT_EQ(heard.events[1].type, ChangeType::Update);
    EXPECT_EQ(heard.events[1].newRow, updated);
    // The old row holds the value before the update, "Q", while the new row equals what the update
    // returned, with "R".
    EXPECT_EQ(heard.events[1].oldRow["last_name"], "Q");
    EXPECT_EQ(heard.events[2].type, ChangeType::Delete);
    EXPECT_EQ(heard.events[2].oldRow["id"], inserted["id"]);
}

TEST_P(BackendRealtime, EveryUpdateBumpsUpdatedAtAndTheEventCarriesTheSameInstant)
{
    Heard heard;
    auto channel = listen(world.a, u"public:room"_s, u"room"_s, heard);
    world.settle();
    const Row room = world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});
    // Index 0 is the insert and indexes 1 to 3 are the updates of the loop, so returned[i] belongs
    // to heard.events[i].
    std::vector<Row> returned{room};
    for (int i = 0; i < 3; ++i) {
        if (i == 1)
            world.clock.advanceMicros(2'000'000);
        // i == 2: the clock stands still, and the instant still moves on
        returned.push_back(world.await(world.a.from(u"room"_s).update(Row{{"name", u"Raum %1"_s.arg(i).toStdString()}})
                                           .eq(u"id"_s, room["id"]).single()));
    }
    world.settle();
    ASSERT_EQ(heard.events.size(), returned.size());
    for (std::size_t i = 0; i < returned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard.events[i].newRow["updated_at"], returned[i]["updated_at"]);
        // Compared as text, so the event has to carry the very same spelling of the instant as the
        // returned row.
        EXPECT_EQ(heard.events[i].commitTimestamp, QString::fromStdString(returned[i]["updated_at"].get<std::string>()));
        const QString text = QString::fromStdString(returned[i]["updated_at"].get<std::string>());
        EXPECT_TRUE(text.endsWith(u'Z')) << text.toStdString();
        if (i > 0) {
            // Compared as instants and not as text: "22.000Z" sorts after "22.000001Z" as a
            // string, because 'Z' follows '0', although it is the earlier one.
            const auto previous = DateTime::parse(QString::fromStdString(returned[i - 1]["updated_at"].get<std::string>()));
            EXPECT_TRUE(DateTime::parse(text).isAfter(previous));
        }
    }
    // The update after the two-second jump takes the clock's own value. The next one finds the
    // clock unmoved and is placed one microsecond later, so the order stays strict.
    if (!world.isPostgres()) {
        // The server stamps with its own clock, which the test does not hold.
        EXPECT_EQ(returned[2]["updated_at"], "2023-11-14T22:13:22.000Z");
        EXPECT_EQ(returned[3]["updated_at"], "2023-11-14T22:13:22.000001Z");
    }
}

TEST_P(BackendRealtime, FilteredChannelHearsOnlyMatchingRows)
{
    Heard mine, updatesOnly;
    // Two inserts and one update touching both rows make four changes. This channel hears the two
    // of "key-1"; the other hears the two updates, whatever their key.
    auto filtered = listen(world.a, u"office_device_key-1"_s, u"office_device"_s, mine, ChangeFilter{u"device_key"_s, "key-1"});
    auto updates = listen(world.a, u"public:office_device"_s, u"office_device"_s, updatesOnly, std::nullopt, ChangeEventFilter::Update);
    world.settle();
    for (const char* key : {"key-1", "key-2"})
        world.insert(world.a, u"office_device"_s, Row{{"office_id", world.officeA}, {"device_key", key}});
    // A single statement changes both devices, and each changed row gives an event of its own.
    world.await(world.a.from(u"office_device"_s).update(Row{{"device_name", "Empfang"}}).eq(u"office_id"_s, world.officeA).execute());
    world.settle();

    ASSERT_EQ(mine.events.size(), 2u);
    for (const ChangeEvent& event : mine.events)
        EXPECT_EQ(event.newRow["device_key"], "key-1");
    EXPECT_EQ(updatesOnly.events.size(), 2u);
    for (const ChangeEvent& event : updatesOnly.events)
        EXPECT_EQ(event.type, ChangeType::Update);
}

TEST_P(BackendRealtime, RemovedChannelsHearNothingMore)
{
    Heard kept, removed;
    auto keptChannel = listen(world.a, u"public:room"_s, u"room"_s, kept);
    // Same name, table and client as the kept channel, so the removal has to act on the channel
    // object and not on everything of that name.
    auto removedChannel = listen(world.a, u"public:room"_s, u"room"_s, removed);
    world.settle();
    // The removal is complete before the row is written, so no event can be queued for the removed
    // channel yet.
    world.await(world.a.removeChannel(removedChannel));
    world.insert(world.a, u"room"_s, Row{{"name", "zugestellt"}, {"office_id", world.officeA}});
    world.settle();

    ASSERT_EQ(kept.events.size(), 1u);
    EXPECT_TRUE(removed.events.empty());
    EXPECT_EQ(removed.statuses, std::vector<ChannelStatus>{ChannelStatus::Subscribed}) << "removal is quiet";
}

TEST_F(LocalBackendRealtime, InjectedFailuresGiveTheirStatusesAndEndTheChannel)
{
    struct Case {
        const char* name;
        // Takes the channel's name, since the controls address channels by name.
        std::function<void(LocalBackendControls&, const QString&)> inject;
        ChannelStatus want;
        ChannelState state;
    };
    const Case cases[] = {
        {"closed by the server", [](LocalBackendControls& c, const QString& n) { c.closeChannel(n); }, ChannelStatus::Closed, ChannelState::Closed},
        {"timed out", [](LocalBackendControls& c, const QString& n) { c.timeOutChannel(n); }, ChannelStatus::TimedOut, ChannelState::Errored},
        {"channel error", [](LocalBackendControls& c, const QString& n) { c.errorChannel(n, u"kaputt"_s); }, ChannelStatus::ChannelError, ChannelState::Errored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard heard;
        auto channel = listen(world.a, u"public:room"_s, u"room"_s, heard);
        // The channel has to join before the failure is injected; the expected statuses start with
        // Subscribed.
        lumrik::test::drainEvents();
        c.inject(world.a.controls(), u"public:room"_s);
        // Written after the failure: an ended channel must not hear it, while its status still
        // arrives when the loop runs.
        world.insert(world.a, u"room"_s, Row{{"name", "Raum"}, {"office_id", world.officeA}});
        lumrik::test::drainEvents();
        EXPECT_EQ(heard.statuses, (std::vector<ChannelStatus>{ChannelStatus::Subscribed, c.want}));
        EXPECT_EQ(channel->state(), c.state);
        EXPECT_TRUE(heard.events.empty());
        // The next case listens under the same name. Removing the channel leaves that case's own
        // channel as the one the injection finds.
        world.await(world.a.removeChannel(channel));
    }

    Heard refused;
    // Set before listen(), because it applies to joins still to come. The count of one is used up
    // by the first channel, so the second joins normally under the same name.
    world.a.controls().refuseNextJoins(1, ChannelStatus::TimedOut);
    auto first = listen(world.a, u"public:room"_s, u"room"_s, refused);
    lumrik::test::drainEvents();
    EXPECT_EQ(refused.statuses, std::vector<ChannelStatus>{ChannelStatus::TimedOut});
    Heard joined;
    auto second = listen(world.a, u"public:room"_s, u"room"_s, joined);
    lumrik::test::drainEvents();
    EXPECT_EQ(joined.statuses, std::vector<ChannelStatus>{ChannelStatus::Subscribed}) << "only the next join is refused";
}

TEST_F(LocalBackendRealtime, DroppedEventsAndRemovedChannelsHearNothing)
{
    Heard kept, removed;
    auto keptChannel = listen(world.a, u"public:room"_s, u"room"_s, kept);
    auto removedChannel = listen(world.a, u"public:room"_s, u"room"_s, removed);
    lumrik::test::drainEvents();
    // Counted per table: the first room insert, "verloren", is lost and the second comes through.
    world.a.controls().dropNextEvents(1, u"room"_s);
    world.insert(world.a, u"room"_s, Row{{"name", "verloren"}, {"office_id", world.officeA}});
    world.insert(world.a, u"room"_s, Row{{"name", "zugestellt"}, {"office_id", world.officeA}});
    // Removed after both inserts but before the loop runs, so the delivered event is already
    // waiting. The removal must hold back that one too.
    world.await(world.a.removeChannel(removedChannel));
    lumrik::test::drainEvents();

    ASSERT_EQ(kept.events.size(), 1u);
    EXPECT_EQ(kept.events[0].newRow["name"], "zugestellt");
    EXPECT_TRUE(removed.events.empty()) << "an event queued before the removal is not delivered either";
    EXPECT_EQ(removed.statuses, std::vector<ChannelStatus>{ChannelStatus::Subscribed}) << "removal is quiet";
}

TEST_F(LocalBackendRealtime, RepeatedEventsArriveTwiceInCommitOrder)
{
    Heard heard;
    auto channel = listen(world.a, u"public:room"_s, u"room"_s, heard);
    lumrik::test::drainEvents();
    world.a.controls().repeatNextEvents(1, u"room"_s);
    // An insert into another table must not use up the repeat meant for room; otherwise "doppelt"
    // would arrive once and two events would be heard in total.
    world.insert(world.a, u"patient"_s, Row{{"first_name", "P"}, {"last_name", "Q"}, {"office_id", world.officeA}});
    world.insert(world.a, u"room"_s, Row{{"name", "doppelt"}, {"office_id", world.officeA}});
    world.insert(world.a, u"room"_s, Row{{"name", "einmal"}, {"office_id", world.officeA}});
    lumrik::test::drainEvents();

    // Two copies of "doppelt" and one "einmal". The copies stand next to each other, before the
    // later row.
    ASSERT_EQ(heard.events.size(), 3u);
    EXPECT_EQ(heard.events[0].newRow, heard.events[1].newRow);
    EXPECT_EQ(heard.events[1].newRow["name"], "doppelt");
    EXPECT_EQ(heard.events[2].newRow["name"], "einmal");
}
