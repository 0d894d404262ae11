// The per-table sync markers in the local table "sync_state".
#include <gtest/gtest.h>

#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;
using sync_test::daoOf;

namespace {

// The service and the tests share one DAO, so a test can read or plant a raw row behind the
// service's back. The database is declared first because the DAO is taken from it.
struct SyncStateWorld {
    lumrik::test::TestDatabase database;
    std::shared_ptr<SyncStateDao> dao = daoOf(database.db, &AppDatabase::syncStateDao);
    SyncStateServiceImpl service{dao};

    template<class T>
    T run(QCoro::Task<T> task)
    {
        return lumrik::test::awaitTask(std::move(task));
    }
    // Returns the text exactly as stored, without the parsing of getLastSync, so the written
    // format itself can be checked.
    std::optional<QString> storedText(const QString& key)
    {
        const std::optional<SyncState> row = run(dao->getByTableName(key));
        return row ? std::optional<QString>(row->lastSyncAt) : std::nullopt;
    }
};

} // namespace

TEST(SyncStateServiceTz, StoresUtcTextAndReadsItBackAsUtc)
{
    struct Case {
        const char* name;
        DateTime time;
        QString stored;
    };
    // Milliseconds take three digits and microseconds six. The local case is the same instant as
    // 22:00 UTC: in a zone two hours ahead it reads as midnight of 2 July, yet 1 July 22:00 must
    // be stored.
    const Case cases[] = {
        {"UTC with milliseconds", DateTime::utc(2024, 3, 1, 10, 15, 30, 123), u"2024-03-01T10:15:30.123Z"_s},
        {"with microseconds", DateTime::utc(2024, 3, 1, 10, 15, 30, 123, 456), u"2024-03-01T10:15:30.123456Z"_s},
        {"local time", DateTime::utc(2024, 7, 1, 22, 0).toLocal(), u"2024-07-01T22:00:00.000Z"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database for each case, so the row count below covers this case's two writes
        // alone.
        SyncStateWorld world;
        world.run(world.service.setLastSync(u"patient"_s, c.time));
        world.run(world.service.setLastSync(u"patient"_s, c.time)); // replaces, never adds a second row
        EXPECT_EQ(world.storedText(u"patient"_s), c.stored);
        EXPECT_EQ(world.run(world.service.getLastSync(u"patient"_s)), c.time.toUtc());
        EXPECT_EQ(world.database.handle().select(u"SELECT * FROM sync_state"_s).size(), 1u);
    }
}

TEST(SyncStateService, MissingOrUnreadableTextIsNoMarker)
{
    SyncStateWorld world;
    EXPECT_FALSE(world.run(world.service.getLastSync(u"room"_s)).has_value());
    SyncState garbled;
    garbled.tableName = u"room"_s;
    garbled.lastSyncAt = u"gestern"_s;
    // Written through the DAO, because the service takes a DateTime and could not be made to store
    // such text.
    world.run(world.dao->insertOrUpdate(garbled));
    EXPECT_FALSE(world.run(world.service.getLastSync(u"room"_s)).has_value());
}

TEST(SyncStateService, ClearsOneKeyOrAll)
{
    SyncStateWorld world;
    const DateTime time = DateTime::utc(2024, 3, 1);
    for (const QString& key : {u"room"_s, u"patient"_s, u"__global__"_s})
        world.run(world.service.setLastSync(key, time));

    world.run(world.service.clearForTable(u"room"_s));
    EXPECT_FALSE(world.run(world.service.getLastSync(u"room"_s)).has_value());
    // Clearing one key must leave the others in place.
    EXPECT_EQ(world.run(world.service.getLastSync(u"patient"_s)), time);

    world.run(world.service.clear());
    EXPECT_FALSE(world.run(world.service.getLastSync(u"patient"_s)).has_value());
    EXPECT_FALSE(world.run(world.service.getLastSync(u"__global__"_s)).has_value());
}

TEST(SyncStateService, DatabaseErrorsAreLoggedNotThrown)
{
    SyncStateWorld world;
    // Without its table every statement on the markers fails, which drives all four service calls
    // into their error paths.
    world.database.handle().execute(u"DROP TABLE sync_state"_s);
    DevLogCapture log;

    EXPECT_FALSE(world.run(world.service.getLastSync(u"room"_s)).has_value());
    world.run(world.service.setLastSync(u"room"_s, DateTime::utc(2024, 3, 1)));
    world.run(world.service.clearForTable(u"room"_s));
    world.run(world.service.clear());

    // Listed in the order of the calls above, one line for each call.
    const QStringList prefixes = {u"❌ Failed to read sync state for room: "_s,
                                  u"❌ Failed to persist sync state for room: "_s,
                                  u"❌ Failed to clear sync state for room: "_s, u"❌ Failed to clear sync state: "_s};
    // An assertion that stops the test, since the loop below indexes the log by the position of
    // each prefix.
    ASSERT_EQ(log.lines().size(), prefixes.size()) << log.lines().join(u'\n').toStdString();
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        EXPECT_TRUE(log.lines()[i].startsWith(prefixes[i])) << log.lines()[i].toStdString();
}
