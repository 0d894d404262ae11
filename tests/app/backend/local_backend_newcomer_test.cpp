// A newcomer on the embedded backend: an account made by a registration or by the sign-in link of a new
// address gets a practice of its own with its first session, unless an open invitation names the address.
#include <gtest/gtest.h>

#include "tests/app/backend/backend_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

const QString password = u"Sicher-Neu-123"_s;

// A BackendWorld with one more client, `device`, for the newcomer; it shares the backend's data
// with `a` but signs in by itself. Practices A and B are there from the start, so a new practice
// is found by leaving those two out.
struct NewcomerWorld : BackendWorld {
    std::unique_ptr<LocalBackend> device = a.newClient();

    std::vector<Row> officesBeyondAAndB()
    {
        std::vector<Row> offices;
        for (const Row& office : rowsOf(u"office"_s)) {
            // A missing id reads as null, which equals neither practice, so such a row counts as
            // new instead of being dropped.
            const Row id = office.value("id", Row());
            if (id != Row(officeA) && id != Row(officeB))
                offices.push_back(office);
        }
        return offices;
    }
    std::vector<Row> profilesOf(const QString& userId)
    {
        return await(service->from(u"user_profile"_s).select().eq(u"uuid"_s, Row(userId.toStdString())).list());
    }
    // The practice the session names, checked against the one new office and the user's one admin profile.
    void expectOwnPractice(const AuthSession& session)
    {
        const std::vector<Row> offices = officesBeyondAAndB();
        // A failed ASSERT leaves only this helper: the test that called it goes on with the
        // failure recorded, so later lines there may report follow-up failures.
        ASSERT_EQ(offices.size(), 1u) << "one practice for the newcomer";
        const Row& office = offices.front();
        EXPECT_TRUE(office.value("name", Row()).is_null()) << "no name: the set-up asks for it";
        EXPECT_TRUE(office.value("onboarding_completed_at", Row()).is_null());
        EXPECT_EQ(office.value("deleted", Row()), Row(false));
        // The whole object is compared, so the session's metadata may hold nothing besides
        // office_id.
        EXPECT_EQ(session.user.appMetadata, (Row{{"office_id", office["id"]}}));

        const std::vector<Row> profiles = profilesOf(session.user.id);
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0].value("office_id", Row()), office["id"]);
        EXPECT_EQ(profiles[0].value("role", Row()), Row("admin"));
        EXPECT_EQ(profiles[0].value("email", Row()), Row(session.user.email.toStdString()));
    }
};

} // namespace

TEST(LocalBackendNewcomer, ARegistrationGetsItsOwnPracticeOnceAndTheFirstSessionNamesIt)
{
    NewcomerWorld world;
    // Registered with surrounding blanks and capitals, while the calls further down use the
    // trimmed lower-case form and must reach the same account.
    const SignUpAnswer answer = world.await(world.device->signUp(u" Neu@Praxis.de "_s, password, QString()));
    ASSERT_TRUE(answer.session);
    world.expectOwnPractice(*answer.session);
    EXPECT_EQ(world.device->currentSession()->user.appMetadata, answer.session->user.appMetadata);
    // The newcomer works in it at once: the practice row is theirs to read and write.
    const Row officeId = answer.session->user.appMetadata["office_id"];
    // Three practices exist by now, yet an unfiltered select through the newcomer's session
    // returns one row: their own.
    EXPECT_EQ(world.await(world.device->from(u"office"_s).select().list()).size(), 1u);
    EXPECT_FALSE(world.errorOf(world.device->from(u"office"_s).update(Row{{"name", "Praxis Sonnenweg"}}).eq(u"id"_s, officeId).execute()));

    // Signing in again, by password or by link, and registering the address once more make nothing new.
    world.await(world.device->signOut());
    const AuthSession again = world.await(world.device->signInWithPassword(u"neu@praxis.de"_s, password));
    // The link goes to the outbox, where back() is the newest mail; a fresh client redeems it,
    // apart from the session `device` holds.
    world.await(world.device->signInWithOtp(u"neu@praxis.de"_s, QString()));
    world.await(world.a.newClient()->sessionFromLink(world.a.outbox().back().link));
    world.await(world.a.newClient()->signUp(u"neu@praxis.de"_s, password, QString()));
    EXPECT_EQ(again.user.appMetadata, (Row{{"office_id", officeId}}));
    EXPECT_EQ(world.officesBeyondAAndB().size(), 1u);
    EXPECT_EQ(world.profilesOf(again.user.id).size(), 1u);
}

TEST(LocalBackendNewcomer, TheFirstSignInLinkOfANewAddressGetsItsOwnPractice)
{
    NewcomerWorld world;
    world.await(world.device->signInWithOtp(u"link@praxis.de"_s, QString()));
    world.await(world.device->signInWithOtp(u"link@praxis.de"_s, QString()));
    EXPECT_TRUE(world.officesBeyondAAndB().empty()) << "asking for a link makes no practice";
    const std::vector<OutboxMail> mails = world.a.outbox();
    ASSERT_GE(mails.size(), 2u);

    // Both links were asked for before either was used: size() - 2 is the older one, back() the
    // newer. With three mails in the outbox these are indexes 1 and 2.
    const AuthSession first = world.await(world.device->sessionFromLink(mails[mails.size() - 2].link));
    world.expectOwnPractice(first);
    // The older link already created the practice, so the newer one, redeemed on another client,
    // must still work and lead to the same practice.
    const AuthSession second = world.await(world.a.newClient()->sessionFromLink(mails.back().link));
    EXPECT_EQ(second.user.appMetadata, first.user.appMetadata);
    EXPECT_EQ(world.officesBeyondAAndB().size(), 1u);
}

TEST(LocalBackendNewcomer, ARegistrationThatAwaitsConfirmationGetsItsPracticeWithTheConfirmingLink)
{
    FakeClock clock{1'700'000'000'000'000};
    FakeScheduler scheduler{clock};
    // Confirmation has to be in the options before the backend is constructed, so this test builds
    // its own backend instead of a NewcomerWorld. No practices are seeded here, which is why the
    // service client first sees none and then exactly one.
    LocalBackendOptions options = optionsFor(clock, scheduler);
    options.auth.confirmSignUp = true;
    LocalBackend backend(options);
    std::unique_ptr<LocalBackend> service = backend.newServiceClient();

    const SignUpAnswer answer = await(scheduler, backend.signUp(u"neu@praxis.de"_s, password, QString()));
    EXPECT_FALSE(answer.session);
    EXPECT_TRUE(await(scheduler, service->from(u"office"_s).select().list()).empty());

    const AuthSession session = await(scheduler, backend.sessionFromLink(backend.outbox().back().link));
    const std::vector<Row> offices = await(scheduler, service->from(u"office"_s).select().list());
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(session.user.appMetadata, (Row{{"office_id", offices[0]["id"]}}));
}

TEST(LocalBackendNewcomer, AnInvitedAddressGetsNoPracticeAndJoinsTheInvitingOne)
{
    NewcomerWorld world;
    // Stored with a leading blank and capitals, while the registration below uses plain lower
    // case: the two must match all the same.
    world.insert(*world.service, u"office_invitation"_s, Row{{"office_id", world.officeA}, {"email", " Eingeladen@Praxis-A.de"}});
    // An accepted or deleted invitation does not count.
    world.insert(*world.service, u"office_invitation"_s,
                 Row{{"office_id", world.officeB}, {"email", "frueher@praxis-b.de"}, {"accepted_at", "2023-11-01T10:00:00.000Z"}});
    world.insert(*world.service, u"office_invitation"_s,
                 Row{{"office_id", world.officeB}, {"email", "zurueckgezogen@praxis-b.de"}, {"deleted", true}});

    const SignUpAnswer invited = world.await(world.device->signUp(u"eingeladen@praxis-a.de"_s, password, QString()));
    ASSERT_TRUE(invited.session);
    EXPECT_EQ(invited.session->user.appMetadata, Row::object());
    EXPECT_TRUE(world.officesBeyondAAndB().empty());
    EXPECT_TRUE(world.profilesOf(invited.session->user.id).empty());

    // The session from signUp() carries empty metadata, so after accepting, the practice is read
    // from a refreshed session.
    EXPECT_EQ(world.await(world.device->rpc(u"accept_office_invitation_by_email"_s, Row::object())), Row(1));
    const AuthSession joined = world.await(world.device->refreshSession());
    EXPECT_EQ(joined.user.appMetadata, (Row{{"office_id", world.officeA}}));
    const std::vector<Row> profiles = world.profilesOf(joined.user.id);
    ASSERT_EQ(profiles.size(), 1u);
    // The invitation named no role, and the profile comes out as receptionist, not as admin like
    // in a newcomer's own practice.
    EXPECT_EQ(profiles[0].value("role", Row()), Row("receptionist"));

    for (const QString& email : {u"frueher@praxis-b.de"_s, u"zurueckgezogen@praxis-b.de"_s}) {
        SCOPED_TRACE(email.toStdString());
        const SignUpAnswer answer = world.await(world.a.newClient()->signUp(email, password, QString()));
        ASSERT_TRUE(answer.session);
        EXPECT_TRUE(answer.session->user.appMetadata.contains("office_id")) << "a practice of their own";
    }
    // One practice for each of the two addresses whose invitation no longer counts; the invited
    // account added none.
    EXPECT_EQ(world.officesBeyondAAndB().size(), 2u);
}
