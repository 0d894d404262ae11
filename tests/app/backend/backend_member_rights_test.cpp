// A hostile member of a practice, on both backends: a therapist (the role with the fewest rights) who sends
// the requests her screens never would. Each escalation is refused ("42501" or the function's refusal) and
// changes nothing; what the member may do to her own rows stays allowed.
#include <functional>

#include <gtest/gtest.h>

#include "backend/account_functions.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"
#include "tests/app/backend/practice_member.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// The helpers look at rows through the world or its service client instead of the member's, so a
// check shows what is stored and not what the member is allowed to see.
class BackendMemberRights : public ConformanceTest {
protected:
    Row ownProfileOfA()
    {
        for (const Row& row : world.rowsOf(u"user_profile"_s)) {
            if (row["uuid"] == world.userA.id.toStdString())
                return row;
        }
        // Records the failure and returns an empty Row, because a helper with a return value
        // cannot use ASSERT.
        ADD_FAILURE() << "no profile of A";
        return Row();
    }
    Row rowOf(const QString& table, const Row& id)
    {
        // single() expects the row to exist; use countOf where it may have been deleted.
        return world.await(world.service->from(table).select().eq(u"id"_s, id).single());
    }
    std::size_t countOf(const QString& table, const Row& id)
    {
        // Fetches a list, so a deleted row gives 0 instead of an error.
        return world.await(world.service->from(table).select().eq(u"id"_s, id).list()).size();
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendMemberRights);

TEST_P(BackendMemberRights, AMemberCannotTakeOverLinksPinsDevicesOrRecordsOfOthers)
{
    Row hostileProfile;
    // Returns the signed-in client and fills hostileProfile through the pointer; the attempts need
    // that profile's id.
    std::unique_ptr<BackendClient> hostile = signedInMemberOfA(world, u"therapie@praxis-a.de"_s, "therapist", &hostileProfile);
    const QString hostileId = hostile->currentSession()->user.id;
    const Row admin = ownProfileOfA();
    const qint64 office = world.officeA;
    // Stored with a known hash, so the PIN attempt can check that "h" is still there afterwards.
    const Row therapist = world.insert(*world.service, u"therapist"_s,
                                       Row{{"office_id", office}, {"first_name", "Tina"}, {"last_name", "T"}, {"unlock_pin_hash", "h"},
                                           {"unlock_pin_salt", "s"}});
    const Row patient = world.insert(*world.service, u"patient"_s, Row{{"office_id", office}, {"first_name", "Max"}, {"last_name", "M"}});
    const Row prescription = world.insert(*world.service, u"prescription"_s, Row{{"office_id", office}, {"patient_id", patient["id"]}});
    const Row adminDevice = world.insert(*world.service, u"office_device"_s,
                                         Row{{"office_id", office}, {"user_uuid", world.userA.id.toStdString()}, {"device_key", "chef"}});
    const Row invitation = world.insert(*world.service, u"office_invitation"_s, Row{{"office_id", office}, {"email", "neu@praxis-a.de"}});

    // One escalation: who sends it, the request itself, and a check on the stored data. The client
    // is passed in when the request runs, which lets the same update and remove builders serve the
    // member and the administrator.
    struct Attempt {
        const char* name;
        BackendClient* client;
        std::function<QCoro::Task<TableResult>(BackendClient&)> request;
        std::function<bool()> unchanged;
    };
    const auto update = [](const char* table, Row values, Row id) {
        // Captures by value, because the returned function runs long after the arguments of update
        // are gone. References would dangle once the table is built.
        return [table, values, id](BackendClient& client) {
            return client.from(QString::fromLatin1(table)).update(values).eq(u"id"_s, id).execute();
        };
    };
    const auto remove = [](const char* table, Row id) {
        return [table, id](BackendClient& client) { return client.from(QString::fromLatin1(table)).deleteRows().eq(u"id"_s, id).execute(); };
    };
    const Attempt attempts[] = {
        {"her account in the administrator's profile", hostile.get(),
         update("user_profile", Row{{"uuid", hostileId.toStdString()}}, admin["id"]),
         [&] { return rowOf(u"user_profile"_s, admin["id"])["uuid"] == admin["uuid"]; }},
        {"the administrator's link emptied", hostile.get(), update("user_profile", Row{{"uuid", nullptr}}, admin["id"]),
         [&] { return rowOf(u"user_profile"_s, admin["id"])["uuid"] == admin["uuid"]; }},
        {"her own link moved", hostile.get(), update("user_profile", Row{{"uuid", "6f0c2d1e-0000-4000-8000-000000000001"}}, hostileProfile["id"]),
         [&] { return rowOf(u"user_profile"_s, hostileProfile["id"])["uuid"] == hostileId.toStdString(); }},
        {"the administrator's PIN", hostile.get(),
         update("user_profile", Row{{"unlock_pin_hash", "bekannt"}, {"unlock_pin_salt", "salz"}}, admin["id"]),
         [&] { return rowOf(u"user_profile"_s, admin["id"])["unlock_pin_hash"] != "bekannt"; }},
        {"a therapist's PIN", hostile.get(), update("therapist", Row{{"unlock_pin_hash", "bekannt"}}, therapist["id"]),
         [&] { return rowOf(u"therapist"_s, therapist["id"])["unlock_pin_hash"] == "h"; }},
        {"a patient deleted for good", hostile.get(), remove("patient", patient["id"]),
         [&] { return countOf(u"patient"_s, patient["id"]) == 1; }},
        {"a prescription deleted for good", hostile.get(), remove("prescription", prescription["id"]),
         [&] { return countOf(u"prescription"_s, prescription["id"]) == 1; }},
        {"the administrator's device signed out", hostile.get(),
         update("office_device", Row{{"sign_out_requested_at", "2030-01-01T00:00:00.000Z"}}, adminDevice["id"]),
         [&] { return rowOf(u"office_device"_s, adminDevice["id"])["sign_out_requested_at"].is_null(); }},
        {"the administrator's device claimed", hostile.get(),
         update("office_device", Row{{"user_uuid", hostileId.toStdString()}}, adminDevice["id"]),
         [&] { return rowOf(u"office_device"_s, adminDevice["id"])["user_uuid"] == world.userA.id.toStdString(); }},
        {"an invitation written by an administrator", &world.a,
         [&](BackendClient& client) {
             // Even the administrator may not write invitation rows directly, neither a new one
             // nor a changed address or acceptance. The invitation test further down goes through
             // invite_user_to_office instead.
             return client.from(u"office_invitation"_s).insert(Row{{"office_id", office}, {"email", "fremd@praxis-b.de"}}).execute();
         },
         [&] { return world.rowsOf(u"office_invitation"_s).size() == 1; }},
        {"an invitation's address changed by an administrator", &world.a,
         update("office_invitation", Row{{"email", "fremd@praxis-b.de"}}, invitation["id"]),
         [&] { return rowOf(u"office_invitation"_s, invitation["id"])["email"] == "neu@praxis-a.de"; }},
        {"an invitation marked accepted by an administrator", &world.a,
         update("office_invitation", Row{{"accepted_at", "2030-01-01T00:00:00.000Z"}}, invitation["id"]),
         [&] { return rowOf(u"office_invitation"_s, invitation["id"])["accepted_at"].is_null(); }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        const std::optional<BackendError> error = world.errorOf(attempt.request(*attempt.client));
        // Ends the whole test on a missing error, since the next line dereferences it.
        ASSERT_TRUE(error.has_value()) << "refused";
        EXPECT_EQ(error->code, u"42501"_s) << error->message().toStdString();
        // An error code alone doesn't show that nothing was written, so the stored row is read
        // again.
        EXPECT_TRUE(attempt.unchanged());
    }

    // The server functions refuse her too: a remote sign-out, and a readable PIN copy of another person.
    EXPECT_NE(world.await(hostile->invoke(u"revoke_device_session"_s, Row{{"device_id", adminDevice["id"]}})).status, 200);
    // The status only tells that the call failed; the empty column shows that no sign-out request
    // was left behind.
    EXPECT_TRUE(rowOf(u"office_device"_s, adminDevice["id"])["sign_out_requested_at"].is_null());
    // Tries to store a PIN copy under the administrator's id. The digits serve as a marker that
    // the reveal below looks for.
    EXPECT_NE(world.await(hostile->invoke(u"unlock_pin"_s, Row{{"action", "store"}, {"kind", "user"}, {"id", admin["id"]}, {"pin", "135790"}}))
                  .status,
              200);
    // Asked by the administrator for their own entry. An answer without a "pin" passes as well;
    // what must not appear is the value the member tried to store.
    const FunctionResponse revealed = world.await(world.a.invoke(u"unlock_pin"_s, Row{{"action", "reveal"}, {"kind", "user"}, {"id", admin["id"]}}));
    EXPECT_NE(revealed.data.value("pin", Row()), Row("135790")) << "no copy of hers stands for the administrator's PIN";

    // What is hers stays hers: her own PIN, her own device; the administrator sets anyone's PIN.
    const Row ownDevice = world.insert(*hostile, u"office_device"_s,
                                       Row{{"office_id", office}, {"user_uuid", hostileId.toStdString()}, {"device_key", "therapie"}});
    // update() returns a function, which is called here directly with the client. The columns are
    // the ones refused above; only the target row differs, now her own.
    EXPECT_FALSE(world.errorOf(update("user_profile", Row{{"unlock_pin_hash", "meins"}, {"unlock_pin_salt", "salz"}}, hostileProfile["id"])(*hostile)));
    EXPECT_FALSE(world.errorOf(update("office_device", Row{{"sign_out_requested_at", "2030-01-01T00:00:00.000Z"}}, ownDevice["id"])(*hostile)));
    // The change refused to the member in the table above is allowed to the administrator.
    EXPECT_FALSE(world.errorOf(update("therapist", Row{{"unlock_pin_hash", "neu"}}, therapist["id"])(world.a)));
    EXPECT_EQ(rowOf(u"therapist"_s, therapist["id"])["unlock_pin_hash"], "neu");
    // A device another account signed out of is taken over by the next one that signs in on it.
    world.await(world.service->from(u"office_device"_s).update(Row{{"sign_out_at", "2030-01-02T00:00:00.000Z"}}).eq(u"id"_s, adminDevice["id"]).execute());
    // The same change of user_uuid was refused while no sign-out was recorded on the device. With
    // sign_out_at set it goes through, and the update clears that mark in the same step.
    EXPECT_FALSE(world.errorOf(update("office_device", Row{{"user_uuid", hostileId.toStdString()}, {"sign_out_at", nullptr}}, adminDevice["id"])(*hostile)));
    // An administrator deletes for good.
    EXPECT_FALSE(world.errorOf(remove("prescription", prescription["id"])(world.a)));
    // Read through the service, so 0 means the row is gone and not merely hidden.
    EXPECT_EQ(countOf(u"prescription"_s, prescription["id"]), 0u);
}

// Calls delete_own_account twice as the last account left in the practice, first as receptionist
// and then as admin. The first call must leave everything in place, or the second would have no
// account to work with.
TEST_P(BackendMemberRights, OnlyAnAdministratorGivesUpAPracticeByDeletingTheLastAccount)
{
    Row memberProfile;
    std::unique_ptr<BackendClient> member = signedInMemberOfA(world, u"empfang@praxis-a.de"_s, "receptionist", &memberProfile);
    // The administrator has left: the receptionist is the last one with a login.
    world.await(world.service->from(u"user_profile"_s).update(Row{{"deleted", true}}).eq(u"uuid"_s, world.userA.id.toStdString()).execute());

    const FunctionResponse refused = world.await(member->invoke(u"delete_own_account"_s, Row::object()));
    EXPECT_EQ(refused.status, 403);
    // Takes the expected text from account_functions.h, so the wording is kept in one place.
    EXPECT_EQ(refused.data.value("error", Row()), Row(lastMemberNotAdminMessage().toStdString()));
    // Comparing with true accepts false as well as null as "not deleted".
    EXPECT_NE(rowOf(u"user_profile"_s, memberProfile["id"])["deleted"], true) << "nothing changed";
    EXPECT_TRUE(world.rowsOf(u"office_deletion_request"_s).empty());
    EXPECT_FALSE(world.errorOf(member->from(u"therapist"_s).select().list())) << "her session holds";

    // Only the role changes between the two calls, so the different outcome rests on the role
    // alone.
    world.await(world.service->from(u"user_profile"_s).update(Row{{"role", "admin"}}).eq(u"id"_s, memberProfile["id"]).execute());
    const FunctionResponse deleted = world.await(member->invoke(u"delete_own_account"_s, Row::object()));
    EXPECT_EQ(deleted.data, (Row{{"ok", true}, {"office_deletion_requested", true}}));
    // The practice's deletion is recorded as one request row, where the refused call had left
    // none.
    EXPECT_EQ(world.rowsOf(u"office_deletion_request"_s).size(), 1u);
}

TEST_P(BackendMemberRights, AnInvitationNamesOnePlainAddress)
{
    // Setting up the world may already have sent mail, so the outbox is compared with this count
    // instead of with zero.
    const std::size_t mailsBefore = world.outbox().size();
    // Each text could be read as more than one bare address: a line break that starts a Bcc
    // header, lists with comma or semicolon, a display name, a quoted local part, a comment, a
    // space inside the name.
    for (const char* address : {"a@b.de\r\nBcc: c@d.de", "a@b.de,c@d.de", "a@b.de; c@d.de", "Nina <nina@b.de>", "\"n\"@b.de",
                                "nina@b.de (Nina)", "n ina@b.de"}) {
        SCOPED_TRACE(address);
        const FunctionResponse answer = world.await(world.a.invoke(
            u"invite_user_to_office"_s, Row{{"email", address}, {"office_id", world.officeA}, {"role", "therapist"}}));
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.data.value("error", Row()), Row("invalid_email"));
    }
    // The check on the address has to come before any effect: no invitation row is stored and, as
    // the next line shows, no mail goes out.
    EXPECT_TRUE(world.rowsOf(u"office_invitation"_s).empty());
    EXPECT_EQ(world.outbox().size(), mailsBefore);
}

// On the practice server a device reads the PIN material only of whom it may unlock: its account's own profile,
// the practice's profiles without an account, and the therapists. Neither the rows, nor the reading function,
// nor the history tell anyone else's.
TEST(PostgresPinMaterial, ADeviceReadsOnlyThePinMaterialOfWhomItMayUnlock)
{
    // Builds its own world instead of using the parameterised fixture, because the raw SQL at the
    // end needs a PostgreSQL server.
    ConformanceWorld world{BackendKind::Postgres};
    Row memberProfile;
    std::unique_ptr<BackendClient> member = signedInMemberOfA(world, u"therapie@praxis-a.de"_s, "therapist", &memberProfile);
    const Row admin = world.await(world.service->from(u"user_profile"_s).select().eq(u"uuid"_s, world.userA.id.toStdString()).single());
    // A profile without an account: its uuid is a plain name and its email is empty.
    const Row local = world.insert(*world.service, u"user_profile"_s,
                                   Row{{"uuid", "lokal-empfang"}, {"office_id", world.officeA}, {"email", ""}, {"role", "receptionist"}});
    const Row therapist = world.insert(*world.service, u"therapist"_s, Row{{"office_id", world.officeA}, {"first_name", "Tina"}, {"last_name", "T"}});
    // Writes hash and salt as the given client, so each PIN is set by someone entitled to it. Keep
    // the "hash-" prefix in the values passed in: the search through the audit log at the end
    // relies on it.
    const auto setPin = [&](BackendClient& client, const char* table, const Row& id, const char* hash) {
        const std::optional<BackendError> error = world.errorOf(
            client.from(QString::fromLatin1(table)).update(Row{{"unlock_pin_hash", hash}, {"unlock_pin_salt", "salz"}}).eq(u"id"_s, id).execute());
        EXPECT_FALSE(error.has_value()) << hash;
    };
    setPin(world.a, "user_profile", admin["id"], "hash-admin");
    setPin(*member, "user_profile", memberProfile["id"], "hash-member");
    setPin(world.a, "user_profile", local["id"], "hash-lokal");
    setPin(world.a, "therapist", therapist["id"], "hash-tina");

    struct Case {
        const char* name;
        BackendClient* reader;
        const char* table;
        Row id;
        Row hash;
    };
    // A null hash means the reader gets the row but not its PIN material. The administrator may
    // set a member's PIN, yet doesn't read back the one the member chose.
    const Case cases[] = {
        {"the administrator's own", &world.a, "user_profile", admin["id"], "hash-admin"},
        {"a member's, to the administrator", &world.a, "user_profile", memberProfile["id"], Row()},
        {"the administrator's, to a member", member.get(), "user_profile", admin["id"], Row()},
        {"the member's own", member.get(), "user_profile", memberProfile["id"], "hash-member"},
        {"a local user's", member.get(), "user_profile", local["id"], "hash-lokal"},
        {"a therapist's", member.get(), "therapist", therapist["id"], "hash-tina"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // single() requires the row itself to be visible, so hiding the whole row would not pass
        // for hiding the PIN.
        const Row row = world.await(c.reader->from(QString::fromLatin1(c.table)).select().eq(u"id"_s, c.id).single());
        EXPECT_EQ(row["unlock_pin_hash"], c.hash);
        // The salt follows the hash: both are readable or both are null.
        EXPECT_EQ(row["unlock_pin_salt"], c.hash.is_null() ? Row() : Row("salz"));
    }
    // Shows that the member's hash really is stored, so the null the administrator got was
    // withheld and not a write that never happened.
    const Row kept = world.await(world.service->from(u"user_profile"_s).select().eq(u"id"_s, memberProfile["id"]).single());
    EXPECT_EQ(kept["unlock_pin_hash"], "hash-member") << "the server's own programs read it";

    // A raw client with the member's session.
    RawConnection raw(lumrik::test::PostgresTestServer::instance().appAddress(world.database()));
    // The third argument false keeps the setting for the whole connection instead of one
    // transaction, so the statements below run with the member's token.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {member->currentSession()->accessToken.toUtf8()});
    const QByteArray adminId = QByteArray::number(admin["id"].get<qint64>());
    // coalesce turns a null hash into "-", which sets a withheld value apart from a query that
    // finds no row.
    EXPECT_EQ(raw.run(u"SELECT coalesce(unlock_pin_hash, '-') FROM public.user_profile WHERE id = $1"_s, {adminId}).value(), u"-"_s);
    // Calls the reading function directly with the administrator's id; it must withhold the hash
    // just as the table does.
    EXPECT_EQ(raw.run(u"SELECT coalesce(lumrik_api.profile_pin_material($1, 'hash'), '-')"_s, {adminId}).value(), u"-"_s);
    // Here the query itself is refused, with 42501, instead of answering with nulls.
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM lumrik_private.profile_pin"_s).sqlState, u"42501"_s);
    for (const Row& entry : world.rowsOf(u"audit_log"_s)) {
        if (entry["table_name"] == "user_profile") {
            // Searches the whole entry as text, so a hash is found in whichever column or nested
            // value it might sit. All four hashes set above begin with "hash-".
            EXPECT_EQ(entry.dump().find("hash-"), std::string::npos) << entry.dump();
        }
    }
}
