// A fresh device against a practice of realistic size: 5 000 patients, 50 000 appointments and every
// other synchronised table filled. The first start loads all of it; the next start pulls only changes.
#include <gtest/gtest.h>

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
