/*
 * Checks the catalogue of treatments a new backend starts with, first as the plain list
 * defaultTreatmentCatalogue() returns, then as rows of the default_treatment table. For the table,
 * an embedded backend is opened on a database file, its rows are marked deleted, and a second
 * backend is opened on the same file. Rows that are still deleted there, in the same number, show
 * that a restart neither adds the list again nor resets it.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "backend/default_treatment_catalogue.h"
#include "backend/local_backend.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;

namespace {

struct CatalogueBackend {
    // The backend's options carry pointers to the clock and the scheduler, so both are declared
    // before it and destroyed after it.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::unique_ptr<LocalBackend> backend;
    std::unique_ptr<LocalBackend> admin;

    explicit CatalogueBackend(const QString& path)
    {
        LocalBackendOptions options;
        options.databasePath = path;
        options.clock = &clock;
        options.scheduler = &scheduler;
        backend = std::make_unique<LocalBackend>(std::move(options));
        admin = backend->newServiceClient();
    }

    std::vector<Row> rows()
    {
        return lumrik::test::runOnFakeTime(scheduler, admin->from(u"default_treatment"_s).select().order(u"id"_s).list());
    }
    void softDeleteAll()
    {
        // Ids above 0 take in the whole table; the restart test expects every row to come back
        // deleted.
        lumrik::test::runOnFakeTime(
            scheduler, admin->from(u"default_treatment"_s).update(Row{{"deleted", true}}).gt(u"id"_s, 0).execute());
    }
};

} // namespace

TEST(DefaultTreatmentCatalogue, ShipsTheExampleTreatmentsWithGermanNames)
{
    const std::vector<Row> catalogue = defaultTreatmentCatalogue();
    QStringList shortNames;
    for (const Row& row : catalogue) {
        ASSERT_TRUE(row["name"].is_string());
        EXPECT_FALSE(row["name"].get<std::string>().empty());
        EXPECT_GT(row["duration"].get<int>(), 0);
        EXPECT_GT(row["price_cents"].get<int>(), 0);
        shortNames << QString::fromStdString(row["short_name"].get<std::string>());
    }
    // The list may hold more than these ten short names; only a missing one fails.
    for (const QString& wanted : {u"KG"_s, u"KGG"_s, u"MT"_s, u"MLD-30"_s, u"MLD-45"_s, u"KG-ZNS"_s, u"KG-PNF"_s, u"WT"_s,
                                  u"EL"_s, u"MA"_s})
        EXPECT_TRUE(shortNames.contains(wanted)) << wanted.toStdString();
}

TEST(DefaultTreatmentCatalogue, FillsTheTableOnTheFirstStartOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"backend.sqlite"_s);
    const std::size_t shipped = defaultTreatmentCatalogue().size();
    {
        CatalogueBackend first(path);
        const std::vector<Row> rows = first.rows();
        ASSERT_EQ(rows.size(), shipped);
        EXPECT_EQ(rows.front()["name"], "Krankengymnastik");
        EXPECT_EQ(rows.front()["short_name"], "KG");
        EXPECT_EQ(rows.front()["deleted"], false);
        EXPECT_TRUE(rows.front()["created_at"].is_string());
        // The end of this block destroys the first backend, so the second opens the file after it
        // is gone.
        first.softDeleteAll();
    }
    // A later start leaves the table as the backend's operator left it, even with every row deleted.
    CatalogueBackend second(path);
    const std::vector<Row> rows = second.rows();
    ASSERT_EQ(rows.size(), shipped);
    for (const Row& row : rows)
        EXPECT_EQ(row["deleted"], true);
}
