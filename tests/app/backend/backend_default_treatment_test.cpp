// Both backends start with the shipped default treatments, so that a new practice can take them over into
// its own catalogue; the practice server fills the table once when it is set up, as the embedded backend
// does on its first start.
#include <gtest/gtest.h>

#include "backend/default_treatment_catalogue.h"
#include "backend/postgres/pg_schema.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendDefaultTreatments : public ConformanceTest {
protected:
    std::vector<Row> readBySignedInUser()
    {
        return world.await(world.a.from(u"default_treatment"_s).select().order(u"id"_s).list());
    }
    void setUpAgain()
    {
        PostgresSetupOptions setup;
        setup.admin = lumrik::test::PostgresTestServer::instance().ownerAddress(world.database());
        setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
        world.await(setUpPracticeServer(setup));
    }
};

double numberOf(const Row& row, const char* key)
{
    const Row value = row.value(key, Row());
    return value.is_number() ? value.get<double>() : -1;
}

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendDefaultTreatments);

TEST_P(BackendDefaultTreatments, EveryBackendStartsWithTheShippedCatalogueInItsOrder)
{
    const std::vector<Row> catalogue = defaultTreatmentCatalogue();
    const std::vector<Row> rows = readBySignedInUser();
    ASSERT_EQ(rows.size(), catalogue.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(catalogue[i]["short_name"].get<std::string>());
        EXPECT_EQ(rows[i]["name"], catalogue[i]["name"]);
        EXPECT_EQ(rows[i]["short_name"], catalogue[i]["short_name"]);
        EXPECT_EQ(numberOf(rows[i], "duration"), numberOf(catalogue[i], "duration"));
        EXPECT_EQ(numberOf(rows[i], "price_cents"), numberOf(catalogue[i], "price_cents"));
        if (catalogue[i].contains("duration_private"))
            EXPECT_EQ(numberOf(rows[i], "duration_private"), numberOf(catalogue[i], "duration_private"));
        else
            EXPECT_TRUE(rows[i]["duration_private"].is_null());
        EXPECT_EQ(rows[i]["without_therapist"], catalogue[i]["without_therapist"]);
        EXPECT_EQ(rows[i]["deleted"], false);
        EXPECT_TRUE(rows[i]["created_at"].is_string());
    }
}

TEST_P(BackendDefaultTreatments, SettingUpThePracticeServerAgainLeavesTheTableAsTheOperatorLeftIt)
{
    if (!world.isPostgres())
        GTEST_SKIP() << "the embedded backend's restarts are tested with its catalogue";
    const std::size_t shipped = defaultTreatmentCatalogue().size();
    setUpAgain();
    EXPECT_EQ(world.rowsOf(u"default_treatment"_s).size(), shipped) << "nothing added twice";

    // Every row soft-deleted by the operator: a new set-up does not bring them back.
    world.ownerStatement(u"UPDATE public.default_treatment SET deleted = true"_s);
    setUpAgain();
    const std::vector<Row> rows = world.rowsOf(u"default_treatment"_s);
    ASSERT_EQ(rows.size(), shipped);
    for (const Row& row : rows)
        EXPECT_EQ(row["deleted"], true);
}
