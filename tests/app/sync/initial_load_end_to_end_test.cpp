// A fresh device against a practice of realistic size: 5 000 patients, 50 000 appointments and every
// other synchronised table filled. The first start loads all of it; the next start pulls only changes.
#include <gtest/gtest.h>

#include "tests/app/backend/postgres_test_server.h"
#include "tests/app/sync/orchestrator_world.h"
#include "tests/app/sync/practice_seed.h"

using namespace Qt::StringLiterals;

namespace {

qint64 localCount(sync_test::OrchestratorWorld& w, const QString& table)
{
    const auto rows = w.database.handle().select(u"SELECT count(*) FROM `"_s + table + u'`');
    return std::get<qint64>(rows.front().at(0));
}

// A select that pages through a whole table instead of asking for changes only.
bool readsWholeTable(const TableRequest& request)
{
    if (request.method != TableMethod::Select || request.headOnly || request.limit || request.columns != u"*"_s)
        return false;
    return std::none_of(request.filters.begin(), request.filters.end(),
                        [](const Filter& f) { return f.column == u"updated_at"_s && f.op == FilterOp::Gt; });
}

} // namespace

TEST(InitialLoadEndToEnd, AFreshDeviceLoadsTheWholePracticeAndTheNextStartOnlyItsChanges)
{
    sync_test::OrchestratorWorld w;
    w.controls.setRequestLogLimit(0); // the seeding's bodies are large
    const practice_seed::SeededPractice seeded = w.run(practice_seed::seedFullPractice(w.service, w.officeA, 5000, 50'000));
    w.controls.setRequestLogLimit(100'000);
    // The fresh device: nobody signed in, an empty mirror; the user signs in, then the load runs.
    w.run(w.client->signOut(SignOutScope::Local));
    w.start();
    w.run(w.client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    w.controls.clearRequests();

    w.initialLoad();

    EXPECT_TRUE(w.linesStartingWith(u"⚠️ Initial load:"_s).isEmpty()) << w.linesStartingWith(u"⚠️"_s).join(u'\n').toStdString();
    EXPECT_EQ(localCount(w, u"patient"_s), 5000);
    EXPECT_EQ(localCount(w, u"appointment"_s), 50'000);
    for (const auto& [table, rows] : seeded.rowsByTable) {
        SCOPED_TRACE(table.toStdString());
        const qint64 expected = table == u"email_templates"_s ? 12 : rows; // the built-in ones added
        EXPECT_EQ(localCount(w, table), expected);
    }
    EXPECT_EQ(localCount(w, u"office"_s), 1);
    EXPECT_EQ(localCount(w, u"user_profile"_s), 1);
    EXPECT_EQ(seeded.rowsByTable.size() + 2, 37u);
    EXPECT_TRUE(w.lastSync(u"__global__"_s).has_value());
    EXPECT_TRUE(w.lastSync(u"__full_sync__"_s).has_value());
    EXPECT_FALSE(w.overlay.empty());

    // The next start of the program: a new orchestrator over the same local database.
    w.orchestrator.reset();
    w.passTime(std::chrono::hours(3));
    w.overlay.clear();
    w.controls.clearRequests();
    w.start();
    w.initialLoad();

    int tablesAsked = 0;
    for (const LoggedRequest& logged : w.controls.requests()) {
        if (logged.clientId != w.backend.userClientId() || !logged.table || logged.target == u"office"_s)
            continue;
        ++tablesAsked;
        EXPECT_FALSE(readsWholeTable(*logged.table)) << logged.target.toStdString();
    }
    EXPECT_GT(tablesAsked, 36);
    EXPECT_TRUE(w.overlay.empty());
    EXPECT_EQ(localCount(w, u"appointment"_s), 50'000);
    EXPECT_TRUE(w.linesStartingWith(u"⚠️ Initial load:"_s).isEmpty());
}

// The same practice on a PostgreSQL practice server: everything arrives, under the server's row policies,
// and the next start of the program loads only what changed (a row changed on the server in between comes
// with it). The server keeps no request log, so the rows tell.
TEST(InitialLoadEndToEndOnPostgres, AFreshDeviceLoadsTheWholePracticeFromTheServer)
{
    sync_test::OrchestratorWorld w(backend_test::BackendKind::Postgres);
    const practice_seed::SeededPractice seeded = w.run(practice_seed::seedFullPractice(w.service, w.officeA, 5000, 50'000));
    w.run(w.client->signOut(SignOutScope::Local));
    w.start();
    w.run(w.client->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));

    w.initialLoad();

    EXPECT_TRUE(w.linesStartingWith(u"⚠️"_s).isEmpty()) << w.linesStartingWith(u"⚠️"_s).join(u'\n').toStdString();
    EXPECT_EQ(localCount(w, u"patient"_s), 5000);
    EXPECT_EQ(localCount(w, u"appointment"_s), 50'000);
    for (const auto& [table, rows] : seeded.rowsByTable) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(localCount(w, table), table == u"email_templates"_s ? 12 : rows);
    }
    EXPECT_EQ(localCount(w, u"office"_s), 1);
    EXPECT_TRUE(w.lastSync(u"__full_sync__"_s).has_value());

    // The server restarts while the device runs: the channels say so, and join again after their wait.
    lumrik::test::PostgresTestServer::instance().stop();
    ASSERT_TRUE(lumrik::test::runUntil(
        [&] { return w.log.contains(u"📡 Subscription for room closed or errored (CHANNEL_ERROR)"_s); },
        std::chrono::seconds(30)));
    lumrik::test::PostgresTestServer::instance().start();
    const std::vector<Row> rooms = w.run(w.service.from(u"room"_s).select(u"id"_s).order(u"id"_s).list());
    ASSERT_GE(rooms.size(), 1u);
    // Changed before the channels are back: only a load brings it.
    w.run(w.service.from(u"room"_s).update(Row{{"name", "Verpasst"}}).eq(u"id"_s, rooms[0]["id"]).execute());
    w.scheduler.advance(std::chrono::seconds(3));
    w.backend.settleRealtime();
    const Row heard = w.run(w.service.from(u"room"_s).insert(Row{{"name", "Gehört"}, {"office_id", w.officeA}}).single());
    w.backend.settleRealtime();
    w.scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(localCount(w, u"room"_s), qint64(rooms.size()) + 1) << "the channel hears again";
    w.initialLoad();
    const auto missed = w.database.handle().select(u"SELECT name FROM `room` WHERE id = "_s
                                                    + QString::number(rooms[0]["id"].get<qint64>()));
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(std::get<QString>(missed.front().at(0)), u"Verpasst"_s) << "the next load brings what was missed";
    (void)heard;

    // Changed on the server while the program was closed.
    const Row room = w.run(w.service.from(u"room"_s).select(u"id"_s).order(u"id"_s).limit(1).single());
    w.run(w.service.from(u"room"_s).update(Row{{"name", "Geändert"}}).eq(u"id"_s, room["id"]).execute());
    w.orchestrator.reset();
    w.passTime(std::chrono::hours(3));
    w.start();
    w.initialLoad();
    EXPECT_EQ(localCount(w, u"appointment"_s), 50'000);
    const auto changed = w.database.handle().select(u"SELECT name FROM `room` WHERE id = "_s
                                                     + QString::number(room["id"].get<qint64>()));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(std::get<QString>(changed.front().at(0)), u"Geändert"_s);
}
