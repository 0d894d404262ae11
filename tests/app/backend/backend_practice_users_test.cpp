// Administrators inviting users by e-mail and removing users from their practice, on both backends.
#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/practice_member.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Wraps the two server functions so that a test can compare the function's answer with the rows it
// left behind. Invitations are read back through openInvitationsOfA, which counts open ones alone.
class BackendPracticeUsers : public ConformanceTest {
protected:
    // The office is practice A whichever client calls, so a refusal depends on the caller and the
    // address, the two things that vary.
    FunctionResponse invite(BackendClient& client, const char* email)
    {
        return world.await(client.invoke(u"invite_user_to_office"_s,
                                         Row{{"email", email}, {"office_id", world.officeA}, {"first_name", "Nina"},
                                             {"last_name", "Neu"}, {"role", "therapist"}}));
    }
    FunctionResponse removeUser(BackendClient& client, const Row& profileId)
    {
        return world.await(client.invoke(u"delete_office_user"_s, Row{{"user_id", profileId}}));
    }
    std::vector<Row> openInvitationsOfA()
    {
        std::vector<Row> rows;
        // An invitation is open while accepted_at is null. A row without that key falls back to
        // the null default and counts as open too.
        for (const Row& row : world.rowsOf(u"office_invitation"_s)) {
            if (row.value("office_id", Row()) == Row(world.officeA) && row.value("accepted_at", Row()).is_null())
                rows.push_back(row);
        }
        return rows;
    }
    // A successful answer has no "error" key and gives null here, so comparing it with a code
    // fails as an ordinary mismatch.
    static Row errorOf(const FunctionResponse& response) { return response.data.value("error", Row()); }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendPracticeUsers);

TEST_P(BackendPracticeUsers, AnInvitedAddressGetsAnOpenInvitationAndASignInLinkAndJoinsThroughIt)
{
    const FunctionResponse invited = invite(world.a, " Nina.Neu@Example.DE ");
    ASSERT_EQ(invited.status, 200) << invited.data.dump();
    EXPECT_EQ(invited.data.value("ok", Row()), Row(true));
    std::vector<Row> open = openInvitationsOfA();
    // A fatal check, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().value("email", Row()), Row("nina.neu@example.de"));
    EXPECT_EQ(open.front().value("id", Row()), invited.data.value("invitation_id", Row()));

    // Inviting again sends a new link but keeps one invitation.
    ASSERT_EQ(invite(world.a, "nina.neu@example.de").status, 200);
    EXPECT_EQ(openInvitationsOfA().size(), 1u);
    std::vector<OutboxMail> links;
    for (const OutboxMail& mail : world.outbox()) {
        if (mail.recipient == u"nina.neu@example.de")
            links.push_back(mail);
    }
    // Two invitations give two mails, the second of which is used below. The size must hold before
    // back() is called.
    ASSERT_EQ(links.size(), 2u);
    ASSERT_FALSE(links.back().link.isEmpty());

    // The link signs the invitee in; accepting makes them a member of practice A.
    std::unique_ptr<BackendClient> invitee = world.newClient();
    // The session has to come first: the accepting call carries no parameters, so it can only go
    // by the account that is signed in.
    world.await(invitee->sessionFromLink(links.back().link));
    EXPECT_EQ(world.await(invitee->rpc(u"accept_office_invitation_by_email"_s, Row::object())), Row(1));
    const std::vector<Row> profiles = world.await(invitee->from(u"user_profile"_s).select().list());
    // Address and office are matched together, so a profile of the same address in another
    // practice would not count as joined.
    const bool joined = std::any_of(profiles.begin(), profiles.end(), [&](const Row& row) {
        return row.value("email", Row()) == Row("nina.neu@example.de") && row.value("office_id", Row()) == Row(world.officeA);
    });
    EXPECT_TRUE(joined);
    EXPECT_TRUE(openInvitationsOfA().empty());

    // Now a member: a further invitation is refused.
    const FunctionResponse again = invite(world.a, "NINA.NEU@example.de");
    EXPECT_EQ(errorOf(again), Row("already_member")) << again.data.dump();
}

TEST_P(BackendPracticeUsers, InvitationsAreRefusedWithTheirCodesAndWriteNothing)
{
    // Serves twice: as a caller without the administrator's role, and as the owner of an address
    // that is already a member of practice A.
    std::unique_ptr<BackendClient> receptionist = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist");
    std::unique_ptr<BackendClient> signedOut = world.newClient();
    // Counted after the receptionist was set up, so mail from that step cannot disturb the
    // comparison at the end.
    const std::size_t mailsBefore = world.outbox().size();
    struct Case {
        BackendClient* client;
        const char* email;
        int status;
        const char* error;
    };
    // userB's address belongs to practice B.
    const std::string addressOfB = world.userB.email.toStdString();
    // The table keeps plain pointers, so addressOfB stays a named string that outlives the loop;
    // c_str() of a temporary would dangle.
    const Case cases[] = {
        {receptionist.get(), "neu@example.de", 403, "admin_required"},
        {&world.a, "empfang@praxis-a.de", 409, "already_member"},
        {&world.a, addressOfB.c_str(), 409, "email_in_use"},
        {&world.a, "kein-at-zeichen", 400, "invalid_email"},
    };
    for (const Case& c : cases) {
        const FunctionResponse response = invite(*c.client, c.email);
        EXPECT_EQ(response.status, c.status) << c.email;
        EXPECT_EQ(errorOf(response), Row(c.error)) << c.email;
    }
    EXPECT_EQ(invite(*signedOut, "neu@example.de").status, 401);
    // One check after the loop covers each refusal, since a single row or mail from any of them
    // would show here.
    EXPECT_TRUE(openInvitationsOfA().empty());
    EXPECT_EQ(world.outbox().size(), mailsBefore);
}

TEST_P(BackendPracticeUsers, AnAdministratorRemovesAUserWhoseSessionEnds)
{
    Row therapistProfile;
    std::unique_ptr<BackendClient> therapist = signedInMemberOfA(world, u"therapie@praxis-a.de"_s, "therapist", &therapistProfile);
    Row receptionistProfile;
    std::unique_ptr<BackendClient> receptionist
        = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist", &receptionistProfile);
    const Row therapistId = therapistProfile.value("id", Row());
    Row ownId;
    // A profile has an id of its own beside the account's uuid, and removal takes the profile id,
    // so A's own has to be looked up.
    for (const Row& row : world.rowsOf(u"user_profile"_s)) {
        if (row.value("uuid", Row()) == Row(world.userA.id.toStdString()))
            ownId = row.value("id", Row());
    }
    ASSERT_FALSE(ownId.is_null());

    // Refusals keep everyone.
    EXPECT_EQ(errorOf(removeUser(*receptionist, therapistId)), Row("admin_required"));
    EXPECT_EQ(errorOf(removeUser(world.a, ownId)), Row("self_delete_forbidden"));
    EXPECT_EQ(errorOf(removeUser(*world.b, therapistId)), Row("not_found"))
        << "to an administrator of another practice the profile is as absent as a missing one";
    // The baseline for the check after the removal: the same query on the same client works now
    // and must fail then.
    EXPECT_FALSE(world.errorOf(therapist->from(u"therapist"_s).select().list()));

    const FunctionResponse removed = removeUser(world.a, therapistId);
    EXPECT_EQ(removed.status, 200);
    // Compares the whole answer, so an additional key would fail as well.
    EXPECT_EQ(removed.data, (Row{{"success", true}}));
    for (const Row& row : world.rowsOf(u"user_profile"_s)) {
        // Removal marks the profile as deleted. The receptionist's flag may be false or null,
        // hence the inequality below.
        if (row.value("id", Row()) == therapistId) {
            EXPECT_EQ(row.value("deleted", Row()), Row(true));
        } else if (row.value("id", Row()) == receptionistProfile.value("id", Row())) {
            EXPECT_NE(row.value("deleted", Row()), Row(true));
        }
    }
    EXPECT_TRUE(world.errorOf(therapist->from(u"therapist"_s).select().list())) << "its session has ended";
    EXPECT_FALSE(world.errorOf(receptionist->from(u"therapist"_s).select().list()));
    // A profile already removed is answered like one that does not exist, so repeating the call
    // gives no second success.
    EXPECT_EQ(errorOf(removeUser(world.a, therapistId)), Row("not_found"));
}
