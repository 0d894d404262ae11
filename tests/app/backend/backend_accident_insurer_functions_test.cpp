// `seed_accident_insurers` on both backends: the shipped catalogue is added to the caller's practice once,
// a live insurer of the same name (any case, blanks around it) is kept, a deleted one does not count, and
// another practice's list is neither read nor written.
#include <gtest/gtest.h>

#include <QSet>

#include "backend/accident_insurer_functions.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendAccidentInsurerFunctions : public ConformanceTest {
protected:
    Row seed(BackendClient& client, Row office)
    {
        return world.await(client.rpc(u"seed_accident_insurers"_s, Row{{"p_office_id", std::move(office)}}));
    }
    // The live insurers of a practice, by lower-cased trimmed name.
    std::vector<Row> liveInsurersOf(qint64 office)
    {
        std::vector<Row> live;
        for (const Row& row : world.rowsOf(u"accident_insurer"_s)) {
            if (row["office_id"] == office && row["deleted"] != true)
                live.push_back(row);
        }
        return live;
    }
};

QString insurerKey(const Row& name)
{
    return QString::fromStdString(name.get<std::string>()).trimmed().toLower();
}

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAccidentInsurerFunctions);

TEST_P(BackendAccidentInsurerFunctions, AddsTheCatalogueOnceKeepingTheInsurersThePracticeHas)
{
    const std::vector<Row>& catalogue = accidentInsurerCatalogue();
    ASSERT_GT(catalogue.size(), 20u);
    const Row own = world.insert(world.a, u"accident_insurer"_s,
                                 Row{{"office_id", world.officeA}, {"name", " berufsgenossenschaft der BAUWIRTSCHAFT (bg bau) "}, {"ik", "1"}});
    // A deleted insurer of a catalogue name does not count: the entry comes back.
    world.insert(world.a, u"accident_insurer"_s,
                 Row{{"office_id", world.officeA}, {"name", "Unfallkasse Berlin"}, {"deleted", true}});

    const Row added = seed(world.a, Row(world.officeA));
    EXPECT_EQ(added, Row(qint64(catalogue.size()) - 1));

    const std::vector<Row> live = liveInsurersOf(world.officeA);
    ASSERT_EQ(live.size(), catalogue.size());
    QSet<QString> names;
    for (const Row& row : live)
        names.insert(insurerKey(row["name"]));
    for (const Row& entry : catalogue) {
        SCOPED_TRACE(entry["name"].get<std::string>());
        EXPECT_TRUE(names.contains(insurerKey(entry["name"])));
    }
    for (const Row& row : live) {
        if (row["id"] == own["id"]) {
            EXPECT_EQ(row["name"], " berufsgenossenschaft der BAUWIRTSCHAFT (bg bau) ") << "the practice's own row stays as it was";
            EXPECT_EQ(row["ik"], "1");
        } else {
            EXPECT_TRUE(row["city"].is_string() && row["zip"].is_string() && row["street"].is_string());
            EXPECT_EQ(row["deleted"], false);
        }
    }

    // A second call adds nothing; a text office id is read as the number.
    EXPECT_EQ(seed(world.a, Row(std::to_string(world.officeA))), Row(0));
    EXPECT_EQ(liveInsurersOf(world.officeA).size(), catalogue.size());
    EXPECT_TRUE(liveInsurersOf(world.officeB).empty());
}

TEST_P(BackendAccidentInsurerFunctions, RefusesAnotherPracticeAndAMissingOffice)
{
    // Practice B's user asks for practice A's list: refused by the row policy, nothing written.
    EXPECT_TRUE(world.errorOf(world.b->rpc(u"seed_accident_insurers"_s, Row{{"p_office_id", world.officeA}})).has_value());
    EXPECT_TRUE(liveInsurersOf(world.officeA).empty());

    for (const Row& params : {Row::object(), Row{{"p_office_id", "vier"}}, Row{{"p_office_id", nullptr}}}) {
        SCOPED_TRACE(params.dump());
        const std::optional<BackendError> error = world.errorOf(world.a.rpc(u"seed_accident_insurers"_s, params));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, u"22023"_s);
    }
    EXPECT_TRUE(liveInsurersOf(world.officeA).empty());
}
