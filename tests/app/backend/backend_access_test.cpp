// The access functions on both backends: readable PIN copies, invitations, the public configuration and the
// set-up of a test practice.
#include <gtest/gtest.h>

#include "platform/crypto/pin_hash.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/practice_member.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Gives the tests short calls for the access functions and one check of stored PIN hashes. Each
// test runs against every backend the conformance macro supplies, so expectations here must hold
// for all of them.
class BackendAccess : public ConformanceTest {
protected:
    // Sets no PIN columns. The tests of the test practice rely on that: a hash found later in such
    // a row was put there by the backend.
    qint64 therapistOf(qint64 office, const char* name = "Tina")
    {
        return world.insert(*world.service, u"therapist"_s,
                            Row{{"first_name", name}, {"last_name", "T"}, {"color", 1}, {"office_id", office}})["id"]
            .get<qint64>();
    }
    FunctionResponse unlockPin(BackendClient& client, Row body)
    {
        return world.await(client.invoke(u"unlock_pin"_s, std::move(body)));
    }
    Row config(BackendClient& client) { return world.await(client.rpc(u"get_lumrik_public_config"_s, Row::object())); }
    // Whether the row's hash and salt columns hold an ordinary salted hash of `pin`.
    bool hasPinOf(const QString& table, const Row& id, const QString& pin, const QString& hashColumn = u"unlock_pin_hash"_s,
                  const QString& saltColumn = u"unlock_pin_salt"_s)
    {
        // Reads through the service client, so the check also works for rows of the other
        // practice.
        const Row row = world.await(world.service->from(table).select().eq(u"id"_s, id).single());
        // A salt that is null becomes an empty string and the check then answers false. Otherwise
        // the PIN is hashed again with the stored salt and compared, as the hash cannot be turned
        // back into the PIN.
        const QString salt = row[saltColumn.toStdString()].is_string() ? rowString(row[saltColumn.toStdString()]) : QString();
        return !salt.isEmpty() && row[hashColumn.toStdString()].is_string()
               && pin_hash::hash(pin, salt) == rowString(row[hashColumn.toStdString()]);
    }
};

// Request bodies for the unlock_pin function: store keeps a readable copy of a PIN for the row
// named by kind and id, reveal asks for it back. The kind picks the table's sort of row, so the
// same id under "user" means a different person.
Row store(qint64 id, const char* pin, const char* kind = "therapist")
{
    return Row{{"action", "store"}, {"kind", kind}, {"id", id}, {"pin", pin}};
}

Row reveal(qint64 id, const char* kind = "therapist")
{
    return Row{{"action", "reveal"}, {"kind", kind}, {"id", id}};
}

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendAccess);

TEST_P(BackendAccess, UnlockPinKeepsOneCopyPerRowThatOnlyAdministratorsOfItsPracticeSee)
{
    const qint64 tina = therapistOf(world.officeA);
    const qint64 bernd = therapistOf(world.officeB, "Bernd");
    std::unique_ptr<BackendClient> receptionist = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist");
    // The profile of practice A's own administrator, for whom no copy is stored. Asking for it
    // shows the answer for a row that is within reach but has no copy.
    const qint64 annasProfile = world.await(world.service->from(u"user_profile"_s).select()
                                                           .eq(u"uuid"_s, rowValue(world.userA.id)).single())["id"].get<qint64>();

    // Stores twice for the same therapist; the second PIN replaces the first, as the reveal and
    // the final row count show.
    EXPECT_EQ(unlockPin(world.a, store(tina, "4821")).status, 200);
    EXPECT_EQ(unlockPin(world.a, store(tina, "5937")).status, 200) << "replaced";
    const FunctionResponse revealed = unlockPin(world.a, reveal(tina));
    EXPECT_EQ(revealed.status, 200);
    EXPECT_EQ(revealed.data, (Row{{"ok", true}, {"pin", "5937"}}));

    struct Case {
        const char* name;
        BackendClient* client;
        Row body;
        int status;
    };
    // The statuses follow the cause: 403 for a caller without the administrator's role, 404 for a
    // row of another practice or one without a copy, 400 for a malformed request. As the two 404
    // cases share a status, it does not tell a caller which of them applies.
    const Case refused[] = {
        {"a receptionist reveals", receptionist.get(), reveal(tina), 403},
        {"a receptionist stores a therapist's", receptionist.get(), store(tina, "4821"), 403},
        {"a row of another practice", &world.a, reveal(bernd), 404},
        {"storing into another practice", &world.a, store(bernd, "4821"), 404},
        {"no copy kept", &world.a, reveal(annasProfile, "user"), 404},
        {"a PIN that is no digit text", &world.a, store(tina, "48a1"), 400},
        {"an unknown action", &world.a, Row{{"action", "list"}, {"kind", "therapist"}, {"id", tina}}, 400},
        {"an unknown kind", &world.a, reveal(tina, "patient"), 400},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const FunctionResponse answer = unlockPin(*c.client, c.body);
        EXPECT_EQ(answer.status, c.status);
        // A refusal says ok: false and has no pin field at all, so a client cannot mistake part of
        // it for a result.
        EXPECT_EQ(answer.data.value("ok", Row()), Row(false));
        EXPECT_FALSE(answer.data.contains("pin"));
    }

    // Out of every client's reach, and never in the audit history.
    EXPECT_TRUE(world.await(world.a.from(u"unlock_pin_copy"_s).select().list()).empty());
    const auto written = world.errorOf(world.a.from(u"unlock_pin_copy"_s)
                                                      .insert(Row{{"office_id", world.officeA}, {"kind", "therapist"},
                                                                  {"row_id", tina}, {"pin", "1357"}})
                                                      .execute());
    ASSERT_TRUE(written);
    // The PostgreSQL code for insufficient privilege; both backends have to report it.
    EXPECT_EQ(written->code, u"42501"_s);
    // The copy is readable, so a history entry for its table would keep old PINs after they were
    // replaced.
    for (const Row& entry : world.rowsOf(u"audit_log"_s))
        EXPECT_NE(entry["table_name"], "unlock_pin_copy");
    // One row after two stores and a series of refusals: the replacement reused the row, and the
    // refused requests added none.
    EXPECT_EQ(world.rowsOf(u"unlock_pin_copy"_s).size(), 1u);
}

TEST_P(BackendAccess, AcceptingInvitationsJoinsEachInvitingPracticeOnce)
{
    const AuthUser carla = world.createUser(u"carla@praxis.de"_s, u"geheim-C-123"_s);
    std::unique_ptr<BackendClient> client = world.newClient();
    world.await(client->signInWithPassword(u"carla@praxis.de"_s, u"geheim-C-123"_s));
    // Written with outer blanks and capitals on purpose: it still has to match Carla's address.
    world.insert(*world.service, u"office_invitation"_s, Row{{"office_id", world.officeA}, {"email", " Carla@Praxis.DE"}});
    // A deleted invitation and one for a similar but different address. Neither may count, so the
    // first call answers 1 and not 2 or 3.
    world.insert(*world.service, u"office_invitation"_s,
                 Row{{"office_id", world.officeB}, {"email", "carla@praxis.de"}, {"deleted", true}});
    world.insert(*world.service, u"office_invitation"_s, Row{{"office_id", world.officeB}, {"email", "carl@praxis.de"}});

    EXPECT_EQ(world.await(client->rpc(u"accept_office_invitation_by_email"_s, Row::object())), Row(1));
    // Accepting uses the invitation up, so a repeated call finds nothing.
    EXPECT_EQ(world.await(client->rpc(u"accept_office_invitation_by_email"_s, Row::object())), Row(0));
    const std::vector<Row> profiles =
        world.await(world.service->from(u"user_profile"_s).select().eq(u"uuid"_s, rowValue(carla.id)).list());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles.front()["office_id"], world.officeA);
    EXPECT_EQ(profiles.front()["role"], "receptionist");
    // The session was opened before Carla joined a practice. Refreshing it brings the new office
    // id into the user's metadata.
    EXPECT_EQ(world.await(client->refreshSession()).user.appMetadata.value("office_id", Row()),
              Row(world.officeA));

    // Already a member: the invitation is taken, no second profile.
    world.insert(*world.service, u"office_invitation"_s, Row{{"office_id", world.officeA}, {"email", "carla@praxis.de"}});
    // The result counts invitations taken and not profiles created: it is 1 here, while the number
    // of profiles stays at one.
    EXPECT_EQ(world.await(client->rpc(u"accept_office_invitation_by_email"_s, Row::object())), Row(1));
    EXPECT_EQ(world.await(world.service->from(u"user_profile"_s).select().eq(u"uuid"_s, rowValue(carla.id)).list()).size(),
              1u);

    // A client that never signed in has no address to match, and the call fails instead of
    // answering 0.
    std::unique_ptr<BackendClient> nobody = world.newClient();
    EXPECT_TRUE(world.errorOf(nobody->rpc(u"accept_office_invitation_by_email"_s, Row::object())));
}

TEST_P(BackendAccess, ATestPracticeGetsOrdinaryHashesOfItsKnownPinsWhereNoneIsSet)
{
    const qint64 tina = therapistOf(world.officeA);
    const qint64 kept = therapistOf(world.officeA, "Kurt");
    // Gives Kurt a PIN of his own before the practice is marked, to show that marking fills gaps
    // and overwrites nothing.
    world.await(world.service->from(u"therapist"_s)
                               .update(Row{{"unlock_pin_hash", pin_hash::hash(u"4821"_s, u"salz"_s).toStdString()},
                                           {"unlock_pin_salt", "salz"}})
                               .eq(u"id"_s, kept)
                               .execute());
    // The role has a leading blank and a capital letter, yet the row must be treated as a
    // receptionist's and get that role's PIN.
    const Row receptionistProfile = world.insert(
        *world.service, u"user_profile"_s, Row{{"uuid", "local-1"}, {"office_id", world.officeA}, {"email", ""}, {"role", " Receptionist"}});
    // The complete answer for a practice that is not marked. A caller without sign-in gets the
    // same one, so the function needs no session.
    const Row flagsBefore{{"hide_bank_connection", false}, {"hide_email_domain", false}, {"is_test_practice", false}};
    EXPECT_EQ(config(world.a), flagsBefore);

    world.markTestPractice(world.officeA);
    EXPECT_EQ(config(world.a).value("is_test_practice", Row()), Row(true));
    // The flag follows the caller's own practice: marking A changes nothing for B or for a client
    // that belongs to neither.
    EXPECT_EQ(config(*world.b), flagsBefore) << "another practice";
    EXPECT_EQ(config(*world.newClient()), flagsBefore) << "without sign-in";

    // Passes on to hasPinOf with the PIN moved to the end, so the lines below read as table, row,
    // columns, PIN.
    auto pinOf = [&](const QString& table, const Row& id, const QString& hashColumn, const QString& saltColumn,
                     const QString& pin) { return hasPinOf(table, id, pin, hashColumn, saltColumn); };
    const Row admin = world.await(world.service->from(u"user_profile"_s).select().eq(u"uuid"_s, rowValue(world.userA.id)).single());
    // Administrators get a different PIN from the one shared by receptionists, therapists and the
    // questionnaire.
    EXPECT_TRUE(pinOf(u"user_profile"_s, admin["id"], u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"294716"_s));
    EXPECT_TRUE(pinOf(u"user_profile"_s, receptionistProfile["id"], u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"0862"_s));
    EXPECT_TRUE(pinOf(u"therapist"_s, Row(tina), u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"0862"_s));
    EXPECT_TRUE(pinOf(u"therapist"_s, Row(kept), u"unlock_pin_hash"_s, u"unlock_pin_salt"_s, u"4821"_s)) << "kept";
    // The practice's own row is filled too; its PIN protects the questionnaire and lives in
    // columns of other names, which is why hasPinOf takes them as parameters.
    EXPECT_TRUE(pinOf(u"office"_s, Row(world.officeA), u"questionnaire_pin_hash"_s, u"questionnaire_pin_salt"_s, u"0862"_s));
    const Row otherPractice = world.await(world.service->from(u"office"_s).select().eq(u"id"_s, world.officeB).single());
    // Practice B was not marked, so its questionnaire PIN stays unset.
    EXPECT_TRUE(otherPractice["questionnaire_pin_hash"].is_null());
}

TEST_P(BackendAccess, APersonAddedToATestPracticeLaterGetsItsKnownPin)
{
    // Marked before the people below are added, so their PINs must come from the insert itself and
    // not from the marking, which the previous test covers.
    world.markTestPractice(world.officeA);
    // Arrives with hash and salt already set, and the insert has to leave them alone.
    const qint64 own = world.insert(*world.service, u"therapist"_s,
                                    Row{{"first_name", "Olga"}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA},
                                        {"unlock_pin_hash", pin_hash::hash(u"4821"_s, u"salz"_s).toStdString()},
                                        {"unlock_pin_salt", "salz"}})["id"]
                           .get<qint64>();
    struct Case {
        const char* what;
        QString table;
        Row id;
        QString pin; // empty: no PIN at all
    };
    // Building this table performs the inserts, so every row exists before the first check. The
    // rows come from both kinds of writer, the practice's administrator and the service client, as
    // the PIN must not depend on who adds the person. The last one is the counterpart: the same
    // kind of row in an unmarked practice.
    const Case cases[] = {
        {"a therapist the practice's administrator adds", u"therapist"_s,
         world.insert(world.a, u"therapist"_s,
                      Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", world.officeA}})["id"],
         u"0862"_s},
        {"a local receptionist", u"user_profile"_s,
         world.insert(*world.service, u"user_profile"_s,
                      Row{{"uuid", "local-r"}, {"office_id", world.officeA}, {"email", ""}, {"role", "Receptionist "}})["id"],
         u"0862"_s},
        {"a local administrator", u"user_profile"_s,
         world.insert(*world.service, u"user_profile"_s,
                      Row{{"uuid", "local-a"}, {"office_id", world.officeA}, {"email", ""}, {"role", "admin"}})["id"],
         u"294716"_s},
        {"a therapist with a PIN of their own", u"therapist"_s, Row(own), u"4821"_s},
        {"a therapist of another practice", u"therapist"_s, Row(therapistOf(world.officeB, "Bernd")), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both columns must be null here. hasPinOf answering false would not be enough, since it
        // does so for a wrong PIN as well.
        if (c.pin.isEmpty()) {
            const Row row = world.await(world.service->from(c.table).select().eq(u"id"_s, c.id).single());
            EXPECT_TRUE(row["unlock_pin_hash"].is_null());
            EXPECT_TRUE(row["unlock_pin_salt"].is_null());
        } else {
            EXPECT_TRUE(hasPinOf(c.table, c.id, c.pin));
        }
    }
}
