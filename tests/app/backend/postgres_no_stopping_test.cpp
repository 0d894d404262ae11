// What a raw client with only the application role's password (and a member's session) can no longer do on
// the practice server: stop the other devices with table locks, advisory locks, sleeps or its connections,
// date the mail limit's clock, write the audit actor, or store oversized values.
#include <gtest/gtest.h>

#include "backend/postgres/pg_schema.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Runs statements over plain libpq connections as the application role and tells by their
// SQLSTATE, or by what they leave behind, which ones the server refuses. Each test gets a
// ConformanceWorld of its own, and appAddress() turns that world's database into the address a
// RawConnection opens. The world's clients prepare rows and read the results back, while the raw
// connection plays a client outside the program. Such a connection belongs to no member until a
// test hands it tokenA() through set_config or begin_request.
class PostgresNoStopping : public ::testing::Test {
protected:
    ConformanceWorld world{BackendKind::Postgres};
    PgServerAddress appAddress() const { return lumrik::test::PostgresTestServer::instance().appAddress(world.database()); }
    QByteArray tokenA() const { return world.a.currentSession()->accessToken.toUtf8(); }
};

} // namespace

TEST_F(PostgresNoStopping, TheApplicationRoleTakesNoBlockingLockAndNeitherSleepsNorHoldsAdvisoryLocks)
{
    RawConnection raw(appAddress());
    // The false makes the setting last for the connection, not for one transaction. So it outlives
    // the ROLLBACK after each refused statement and still holds for the UPDATE at the end.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA()});
    const char* refused[] = {
        "LOCK TABLE public.user_profile IN ACCESS EXCLUSIVE MODE",
        "LOCK TABLE public.patient IN EXCLUSIVE MODE",
        "LOCK TABLE public.appointment IN SHARE MODE",
        "LOCK TABLE public.storage_objects IN SHARE ROW EXCLUSIVE MODE",
        "SELECT pg_sleep(31)",
        "SELECT pg_sleep_for('31 seconds')",
        "SELECT pg_advisory_lock(1)",
        "SELECT pg_advisory_xact_lock(1)",
        "SELECT pg_try_advisory_lock_shared(1)",
        "TRUNCATE public.room",
        "DELETE FROM public.room",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        // LOCK TABLE outside a transaction block fails with a different SQLSTATE than 42501, so
        // each statement runs inside BEGIN. The refusal leaves the transaction aborted; without
        // the ROLLBACK the next BEGIN would fail as well.
        ASSERT_TRUE(raw.run(u"BEGIN"_s).sqlState.isEmpty());
        EXPECT_EQ(raw.run(QString::fromLatin1(sql)).sqlState, u"42501"_s);
        raw.run(u"ROLLBACK"_s);
    }
    // What the application needs still works: updates by column, deletes through the server's function.
    const Row room = world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    EXPECT_TRUE(raw.run(u"UPDATE public.room SET name = 'Raum 2' WHERE id = $1"_s, {QByteArray::number(room["id"].get<qint64>())})
                    .sqlState.isEmpty());
    EXPECT_EQ(world.await(world.a.from(u"room"_s).deleteRows().eq(u"id"_s, room["id"]).list()).size(), 1u);
    EXPECT_TRUE(world.rowsOf(u"room"_s).empty());
}

TEST_F(PostgresNoStopping, TheDevicesConnectionsLeaveRoomForTheOwner)
{
    RawConnection owner(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()));
    const RawConnection::Answer limit = owner.run(
        u"SELECT r.rolconnlimit, current_setting('max_connections')::int, current_setting('superuser_reserved_connections')::int "
        "FROM pg_roles r WHERE r.rolname = $1"_s, {QByteArray(lumrik::test::PostgresTestServer::appRole)});
    ASSERT_EQ(limit.rows.size(), 1u);
    const int allowed = limit.rows[0][0].toInt();
    EXPECT_EQ(allowed, pg_schema::appConnectionLimit(limit.rows[0][1].toInt(), limit.rows[0][2].toInt()));
    // Strictly below what is left after the superuser's slots: with max_connections 100 and 3
    // reserved, the role may be allowed 96 at most.
    EXPECT_LT(allowed, limit.rows[0][1].toInt() - limit.rows[0][2].toInt()) << "room for the owner";

    // A device opens connections until the server refuses; the owner still gets in.
    std::vector<PGconn*> opened;
    bool refusedOne = false;
    // One attempt more than allowed is enough to go over the limit. Connections the role already
    // holds count as well, so the refusal may come earlier and opened may stay shorter than
    // allowed.
    for (int i = 0; i <= allowed && !refusedOne; ++i) {
        PGconn* connection = PQconnectdb(appAddress().conninfo.constData());
        if (PQstatus(connection) != CONNECTION_OK) {
            // A connection that fails for another reason leaves refusedOne false, so it does not
            // pass for the limit. PQconnectdb hands out an object on failure too, which must be
            // finished.
            refusedOne = QByteArray(PQerrorMessage(connection)).contains("too many connections");
            PQfinish(connection);
        } else {
            opened.push_back(connection);
        }
    }
    EXPECT_TRUE(refusedOne);
    EXPECT_LE(int(opened.size()), allowed);
    // Opened while the device's connections are still held; closing them first would make this
    // check say nothing.
    RawConnection ownerAgain(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()));
    EXPECT_EQ(ownerAgain.run(u"SELECT 1"_s).value(), u"1"_s);
    for (PGconn* connection : opened)
        PQfinish(connection);
}

TEST_F(PostgresNoStopping, TheMailClockTheAuditActorAndTheSizesAreTheServers)
{
    world.insert(*world.service, u"therapist"_s, Row{{"office_id", world.officeA}, {"first_name", "Jürgen"}, {"last_name", "Weiß"}});
    RawConnection raw(appAddress());
    const QByteArray office = QByteArray::number(world.officeA);
    auto request = [&](const QString& name) {
        raw.run(u"SELECT lumrik_api.begin_request($1, $2, 'admin', 'backend')"_s, {tokenA(), name.toUtf8().toBase64()});
    };
    ASSERT_TRUE(raw.run(u"BEGIN"_s).sqlState.isEmpty());
    request(u"Bernd"_s);
    // A mail dated back (or far ahead) is dated now: the hourly limit counts it.
    ASSERT_TRUE(raw.run(u"INSERT INTO public.sent_email (office_id, subject, created_at) VALUES ($1, 'a', '2000-01-01T00:00:00Z'), "
                        "($1, 'b', '2100-01-01T00:00:00Z')"_s, {office}).sqlState.isEmpty());
    EXPECT_TRUE(raw.run(u"UPDATE public.sent_email SET created_at = '2000-01-01T00:00:00Z'"_s).sqlState.isEmpty());
    // now() stands still at the start of the transaction, so rows dated by the server inside it
    // fall in the last minute however slow the machine is. The UPDATE asked for the year 2000 on
    // both rows, including the one inserted with 2100, so a kept date would miss the window.
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM public.sent_email WHERE created_at > now() - interval '1 minute'"_s).value(), u"2"_s);
    // A claimed name that is none of the practice's therapists is not recorded; a therapist's name is.
    ASSERT_TRUE(raw.run(u"INSERT INTO public.room (name, office_id) VALUES ('Raum', $1)"_s, {office}).sqlState.isEmpty());
    request(u"Jürgen Weiß"_s);
    ASSERT_TRUE(raw.run(u"INSERT INTO public.room (name, office_id) VALUES ('Raum 2', $1)"_s, {office}).sqlState.isEmpty());
    ASSERT_TRUE(raw.run(u"COMMIT"_s).sqlState.isEmpty());
    const std::vector<Row> entries
        = world.await(world.service->from(u"audit_log"_s).select().eq(u"table_name"_s, "room").order(u"id"_s).list());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["actor_id"], world.userA.id.toStdString());
    EXPECT_EQ(entries[0]["actor_name"], world.userA.email.toStdString());
    EXPECT_EQ(entries[0]["actor_role"], "admin");
    EXPECT_TRUE(entries[0]["source"].is_null()) << "only the questionnaire marker is taken";
    EXPECT_EQ(entries[1]["actor_name"], "Jürgen Weiß");
    // begin_request claimed 'admin' both times. Once the name matches the therapist inserted
    // above, the entry carries 'therapist' instead.
    EXPECT_EQ(entries[1]["actor_role"], "therapist");

    // Oversized texts and objects are refused.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA()});
    const QByteArray bigText(pg_schema::maxTextBytes + 1, 'x');
    EXPECT_EQ(raw.run(u"INSERT INTO public.patient (office_id, notes) VALUES ($1, $2)"_s, {office, bigText}).sqlState, u"23514"_s);
    // The same insert with 1000 bytes goes through, so the refusal before it came from the size
    // and not from a missing right.
    EXPECT_TRUE(raw.run(u"INSERT INTO public.patient (office_id, notes) VALUES ($1, $2)"_s, {office, bigText.left(1000)}).sqlState.isEmpty());
    const QByteArray bigObject(pg_schema::maxObjectBytes + 1, 'x');
    const std::optional<BackendError> tooBig
        = world.errorOf(world.a.upload(u"images"_s, u"patients/%1/1/gross.jpg"_s.arg(world.officeA), bigObject, UploadOptions{}));
    ASSERT_TRUE(tooBig.has_value());
    EXPECT_TRUE(tooBig->message().contains(u"storage_objects_bytes_size"_s) || tooBig->code == u"23514"_s) << tooBig->message().toStdString();
}

TEST_F(PostgresNoStopping, InvitationsArePerPracticeAndHourBounded)
{
    world.ownerStatement(u"UPDATE lumrik_private.settings SET invitation_mails_per_hour = 2"_s);
    auto invite = [&](const char* email) {
        return world.await(world.a.invoke(u"invite_user_to_office"_s, Row{{"email", email}, {"office_id", world.officeA}, {"role", "therapist"}}));
    };
    EXPECT_EQ(invite("eins@example.de").status, 200);
    EXPECT_EQ(invite("zwei@example.de").status, 200);
    const FunctionResponse third = invite("drei@example.de");
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.data.value("error", Row()), Row("rate_limited"));
    // Two rows, not three: the call answered with 429 stored no invitation.
    EXPECT_EQ(world.rowsOf(u"office_invitation"_s).size(), 2u);
}
