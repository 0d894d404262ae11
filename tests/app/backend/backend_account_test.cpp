// The account functions on both backends: local practice users created by administrators, and a user
// deleting their own account.
#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/practice_member.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendAccount : public ConformanceTest {
protected:
    // Hands back the running task instead of its row, so that the refusal checks can give it to
    // errorOf while createLocal awaits it for the successful case. The blanks in " Lena " are
    // deliberate: the stored first name is expected as "Lena".
    static QCoro::Task<Row> createLocalTask(BackendClient& client)
    {
        return client.rpc(u"create_local_office_user"_s,
                          Row{{"p_first_name", " Lena "}, {"p_last_name", "Lokal"}, {"p_role", "receptionist"}});
    }
    Row createLocal(BackendClient& client) { return world.await(createLocalTask(client)); }
    std::vector<Row> profilesOfA()
    {
        // Filters the rows of world.rowsOf down to practice A. A profile without an office_id
        // compares as null and so does not match.
        std::vector<Row> rows;
        for (const Row& row : world.rowsOf(u"user_profile"_s)) {
            if (row.value("office_id", Row()) == Row(world.officeA))
                rows.push_back(row);
        }
        return rows;
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAccount);

TEST_P(BackendAccount, OnlyAdministratorsCreateLocalUsersOfTheirPractice)
{
    const Row created = createLocal(world.a);
    // The function answers with an array even though it creates a single user, so the row has to
    // be taken out of it before its columns are checked.
    ASSERT_TRUE(created.is_array());
    ASSERT_EQ(created.size(), 1u);
    const Row& row = created.front();
    EXPECT_EQ(row.value("office_id", Row()), Row(world.officeA));
    EXPECT_EQ(row.value("first_name", Row()), Row("Lena"));
    EXPECT_EQ(row.value("role", Row()), Row("receptionist"));
    EXPECT_TRUE(row.value("email", Row()).is_null()) << "a local user has no e-mail";
    ASSERT_TRUE(row.value("uuid", Row()).is_string());


    std::unique_ptr<BackendClient> receptionist = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist");
    // Counted only after the receptionist has been signed in, so whatever profile that step adds
    // is already part of the baseline and the later comparison sees only what the two refused
    // calls did.
    const std::size_t before = profilesOfA().size();
    const std::optional<BackendError> refused = world.errorOf(createLocalTask(*receptionist));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"42501"_s);
    std::unique_ptr<BackendClient> signedOut = world.newClient();
    EXPECT_TRUE(world.errorOf(createLocalTask(*signedOut)));
    EXPECT_EQ(profilesOfA().size(), before) << "nothing written by a refusal";
}

TEST_P(BackendAccount, DeletingTheOwnAccountEndsTheLoginAndAsksForThePracticeOnlyForTheLastLogin)
{
    // Stands for the practice's data: this one therapist must still be there after both logins are
    // deleted.
    world.insert(*world.service, u"therapist"_s,
                 Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA}});
    // Gives practice A a second login, which makes the order matter: the receptionist leaves first
    // while A's administrator remains, so the same call yields false for her and true for the
    // administrator.
    std::unique_ptr<BackendClient> receptionist = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist");
    createLocal(world.a); // a local user has no login and keeps nothing alive

    // Someone with a login is left: only the own access goes.
    FunctionResponse first = world.await(receptionist->invoke(u"delete_own_account"_s, Row::object()));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.data, (Row{{"ok", true}, {"office_deletion_requested", false}}));
    EXPECT_TRUE(world.errorOf(receptionist->from(u"therapist"_s).select().list())) << "its session has ended";
    EXPECT_TRUE(world.errorOf(receptionist->signInWithPassword(u"empfang@praxis-a.de"_s, u"geheim-E-123"_s)))
        << "and its login is gone";
    EXPECT_TRUE(world.rowsOf(u"office_deletion_request"_s).empty());

    // The last one with a login: the practice's deletion is requested, its data stays.
    FunctionResponse last = world.await(world.a.invoke(u"delete_own_account"_s, Row::object()));
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.data, (Row{{"ok", true}, {"office_deletion_requested", true}}));
    const std::vector<Row> requests = world.rowsOf(u"office_deletion_request"_s);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().value("office_id", Row()), Row(world.officeA));
    // By now both logins of practice A are gone. For Lena, local is true and deleted must not be
    // true; for each other profile of A, local is false and deleted must be true.
    for (const Row& profile : profilesOfA()) {
        const bool local = profile.value("first_name", Row()) == Row("Lena");
        EXPECT_EQ(profile.value("deleted", Row()) == Row(true), !local) << profile.dump();
    }
    EXPECT_EQ(world.rowsOf(u"therapist"_s).size(), 1u) << "no practice data is deleted";
    // The administrator's session has to end as well, although the practice's rows are still
    // stored.
    EXPECT_TRUE(world.errorOf(world.a.from(u"therapist"_s).select().list()));

    // Practice B keeps its own user untouched.
    EXPECT_EQ(world.await(world.b->from(u"user_profile"_s).select().list()).size(), 1u);
}
