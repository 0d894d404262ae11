#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// The dummy bank answer is taken for the bank's own answer by the import, so only a practice's
// administrators may write it; every member may read it.
class BackendAdminRows : public ConformanceTest {};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAdminRows);

TEST_P(BackendAdminRows, OnlyAdministratorsWriteTheDummyBankAnswer)
{
    BackendClient& a = world.a;
    const QString table = u"bank_api_dummy_response"_s;
    const Row own = world.rowsOf(u"user_profile"_s).front();
    ASSERT_EQ(own["uuid"], world.userA.id.toStdString());
    struct Case {
        const char* name;
        Row role;
        bool writes;
    };
    const Case cases[] = {
        {"administrator", Row("admin"), true},
        {"administrator in other spelling", Row(" Admin "), true},
        {"no role", Row(nullptr), true},
        {"receptionist", Row("receptionist"), false},
        {"therapist", Row("therapist"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.await(world.service->from(u"user_profile"_s).update(Row{{"role", c.role}}).eq(u"id"_s, own["id"]).execute());
        const Row payload = Row{{"office_id", world.officeA}, {"payload", Row::array({Row{{"betrag", 50.0}}})}};
        const std::size_t before = world.rowsOf(table).size();
        const auto error = world.errorOf(a.from(table).insert(payload).execute());
        EXPECT_EQ(!error.has_value(), c.writes);
        if (error) {
            EXPECT_EQ(error->code, u"42501"_s);
        }
        EXPECT_EQ(world.rowsOf(table).size(), before + (c.writes ? 1 : 0));
        // Reading stays open to every member; changing and deleting follow the writing right.
        const std::vector<Row> read = world.await(a.from(table).select().eq(u"office_id"_s, world.officeA).list());
        EXPECT_EQ(read.size(), world.rowsOf(table).size());
        if (!read.empty()) {
            const std::vector<Row> deleted = world.await(a.from(table).deleteRows().eq(u"id"_s, read.front()["id"]).list());
            EXPECT_EQ(deleted.size(), c.writes ? 1u : 0u);
        }
    }
}
