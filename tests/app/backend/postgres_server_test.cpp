// What only the practice server has to show: its boundary holds against a client that bypasses this
// program, its application role cannot reach the private schema, a session survives a restart of the
// program, and a restarted server is noticed and rejoined.
#include <functional>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "backend/postgres/pg_schema.h"
#include "platform/secure/secure_store.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// A plain libpq connection as the application role, as any program with the role's password could make.
class RawConnection {
public:
    explicit RawConnection(const PgServerAddress& address) : connection_(PQconnectdb(address.conninfo.constData()))
    {
        EXPECT_EQ(PQstatus(connection_), CONNECTION_OK) << PQerrorMessage(connection_);
    }
    ~RawConnection() { PQfinish(connection_); }

    struct Answer {
        QString sqlState; // empty when it succeeded
        std::vector<QStringList> rows;
        qint64 affected = 0;
    };

    Answer run(const QString& sql, const std::vector<QByteArray>& params = {})
    {
        std::vector<const char*> values;
        for (const QByteArray& param : params)
            values.push_back(param.constData());
        PGresult* result = PQexecParams(connection_, sql.toUtf8().constData(), int(values.size()), nullptr,
                                        values.data(), nullptr, nullptr, 0);
        Answer answer;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            answer.sqlState = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        } else {
            for (int r = 0; r < PQntuples(result); ++r) {
                QStringList row;
                for (int c = 0; c < PQnfields(result); ++c)
                    row << QString::fromUtf8(PQgetvalue(result, r, c));
                answer.rows.push_back(row);
            }
            answer.affected = QByteArray(PQcmdTuples(result)).toLongLong();
        }
        PQclear(result);
        return answer;
    }

private:
    PGconn* connection_;
};

class PostgresServer : public ::testing::Test {
protected:
    ConformanceWorld world{BackendKind::Postgres};

    PgServerAddress appAddress() const { return lumrik::test::PostgresTestServer::instance().appAddress(world.database()); }
};

} // namespace

TEST_F(PostgresServer, AClientThatBypassesTheApplicationReadsAndWritesNothingOfAnotherPractice)
{
    const Row patientB = world.insert(*world.b, u"patient"_s, Row{{"first_name", "Berta"}, {"last_name", "B"}, {"office_id", world.officeB}});
    world.await(world.b->upload(u"images"_s, u"patients/%1/1/scan.jpg"_s.arg(world.officeB), QByteArray("geheim"), UploadOptions{}));
    world.insert(world.a, u"patient"_s, Row{{"first_name", "Anton"}, {"last_name", "A"}, {"office_id", world.officeA}});
    const QByteArray tokenA = world.a.currentSession()->accessToken.toUtf8();
    const QByteArray idB = QByteArray::number(patientB["id"].get<qint64>());
    const QByteArray officeB = QByteArray::number(world.officeB);
    const QByteArray officeA = QByteArray::number(world.officeA);

    struct Attempt {
        const char* name;
        QString setup; // run first, on the same connection
        bool withTokenOfA;
        QString sql;
        std::vector<QByteArray> params;
        std::function<void(const RawConnection::Answer&)> check;
    };
    const auto noRows = [](const RawConnection::Answer& answer) {
        EXPECT_TRUE(answer.sqlState.isEmpty()) << answer.sqlState.toStdString();
        EXPECT_TRUE(answer.rows.empty());
        EXPECT_EQ(answer.affected, 0);
    };
    const auto refused = [](const RawConnection::Answer& answer) {
        EXPECT_EQ(answer.sqlState, u"42501"_s) << "insufficient privilege or row policy";
    };
    const QString forgedToken = u"SELECT set_config('lumrik.access_token', 'lpa_' || repeat('0', 64), false)"_s;
    const QString claimedPractice = u"SELECT set_config('lumrik.office_id', '%1', false), "
                                    "set_config('request.jwt.claims', '{\"office_id\": %1}', false)"_s.arg(world.officeB);
    const Attempt attempts[] = {
        {"without a session", {}, false, u"SELECT id FROM public.patient"_s, {}, noRows},
        {"with a forged token", forgedToken, false, u"SELECT id FROM public.patient"_s, {}, noRows},
        {"claiming practice B", claimedPractice, false, u"SELECT id FROM public.patient WHERE office_id = $1"_s, {officeB}, noRows},
        {"B's objects", claimedPractice, true, u"SELECT path FROM public.storage_objects"_s, {}, noRows},
        {"B's patient", claimedPractice, true, u"SELECT id FROM public.patient WHERE id = $1"_s, {idB}, noRows},
        {"updating B's patient", {}, true, u"UPDATE public.patient SET last_name = 'X' WHERE id = $1"_s, {idB}, noRows},
        {"deleting B's rows", {}, true, u"DELETE FROM public.patient WHERE office_id = $1"_s, {officeB}, noRows},
        {"inserting into B", {}, true, u"INSERT INTO public.patient (first_name, office_id) VALUES ('E', $1)"_s, {officeB}, refused},
        {"moving A's rows to B", {}, true, u"UPDATE public.patient SET office_id = $1 WHERE office_id = $2"_s, {officeB, officeA}, refused},
        {"the password hashes", {}, true, u"SELECT password_hash FROM lumrik_private.users"_s, {}, refused},
        {"the session digests", {}, true, u"SELECT access_digest FROM lumrik_private.sessions"_s, {}, refused},
        {"creating an account", {}, true, u"SELECT lumrik_api.create_user('x@y.de', 1000, 'c2FsdHNhbHQ=', 'x')"_s, {}, refused},
        {"every practice's channel", {}, true, u"SELECT lumrik_api.listen_realtime_all()"_s, {}, refused},
        {"switching the row policies off", {}, true, u"ALTER TABLE public.patient DISABLE ROW LEVEL SECURITY"_s, {}, refused},
        {"becoming the owner", {}, true, u"SET ROLE postgres"_s, {}, refused},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        RawConnection raw(appAddress());
        if (!attempt.setup.isEmpty())
            raw.run(attempt.setup);
        if (attempt.withTokenOfA)
            raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA});
        attempt.check(raw.run(attempt.sql, attempt.params));
    }
    // Nothing of B changed, and A's token still reads A's own rows.
    EXPECT_EQ(world.rowsOf(u"patient"_s).size(), 2u);
    EXPECT_EQ(world.await(world.service->from(u"patient"_s).select().eq(u"id"_s, patientB["id"]).single())["last_name"], "B");
    RawConnection raw(appAddress());
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA});
    EXPECT_EQ(raw.run(u"SELECT first_name FROM public.patient"_s).rows, (std::vector<QStringList>{{u"Anton"_s}}));
}

TEST_F(PostgresServer, TheApplicationRoleHasNoRightBeyondThePolicies)
{
    RawConnection raw(appAddress());
    const RawConnection::Answer role = raw.run(
        u"SELECT rolsuper, rolbypassrls, rolcreaterole, rolcreatedb FROM pg_roles WHERE rolname = current_user"_s);
    EXPECT_EQ(role.rows, (std::vector<QStringList>{{u"f"_s, u"f"_s, u"f"_s, u"f"_s}}));
    // Every table of the catalogue has its row policies switched on and belongs to someone else.
    const RawConnection::Answer unprotected = raw.run(
        u"SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public' AND c.relkind = 'r' AND (NOT c.relrowsecurity OR pg_has_role(c.relowner, 'USAGE'))"_s);
    EXPECT_TRUE(unprotected.rows.empty()) << unprotected.rows.size();
    EXPECT_EQ(raw.run(u"SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = 'public' AND c.relkind = 'r'"_s).rows.front().front().toInt(),
              int(BackendCatalogue::standard()->tables().size()) + 1) << "the catalogue and the storage objects";
}

TEST_F(PostgresServer, SettingUpAgainKeepsTheDataAndTheVersion)
{
    world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    PostgresSetupOptions setup;
    setup.admin = lumrik::test::PostgresTestServer::instance().ownerAddress(world.database());
    setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
    EXPECT_EQ(world.await(setUpPracticeServer(setup)), pg_schema::currentVersion());
    EXPECT_EQ(world.rowsOf(u"room"_s).size(), 1u);
    EXPECT_EQ(world.await(world.a.from(u"room"_s).select().list()).size(), 1u) << "the session still holds";

    setup.appRole = u"lumrik_app; DROP TABLE room"_s;
    EXPECT_THROW(world.await(setUpPracticeServer(setup)), ArgumentError);
}

TEST_F(PostgresServer, ASessionKeptInTheStoreSurvivesARestartOfTheProgram)
{
    auto store = std::make_shared<InMemorySecureStore>();
    auto options = [&] {
        PostgresBackendOptions o;
        o.address = appAddress();
        o.passwordHashIterations = 1000;
        o.autoRefreshToken = false;
        o.sessionStore = store;
        return o;
    };
    QString userId;
    {
        PostgresBackend backend(options());
        userId = world.await(backend.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s)).user.id;
        world.settle();
        ASSERT_EQ(store->entries.size(), 1u);
        EXPECT_FALSE(store->entries.begin()->second.contains(u"geheim"_s));
    }
    PostgresBackend reopened(options());
    std::vector<AuthChange> changes;
    Subscription listening = reopened.authStateChanges().listen([&](const AuthChange& change) { changes.push_back(change); });
    ASSERT_TRUE(lumrik::test::runUntil([&] { return reopened.currentSession().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(reopened.currentSession()->user.id, userId);
    EXPECT_EQ(reopened.currentSession()->user.appMetadata, (Row{{"office_id", world.officeA}}));
    world.settle();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].event, AuthChangeEvent::SignedIn);
    EXPECT_FALSE(world.errorOf(reopened.from(u"room"_s).select().execute()));

    world.await(reopened.signOut(SignOutScope::Local));
    world.settle();
    EXPECT_TRUE(store->entries.empty()) << "signed out: nothing left to restore";
}

TEST_F(PostgresServer, ARestartedServerEndsTheChannelsAndTheNextJoinHearsAgain)
{
    std::vector<ChannelStatus> statuses;
    std::vector<ChangeEvent> events;
    auto listen = [&] {
        auto channel = world.a.channel(u"public:room"_s);
        channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt, [&](const ChangeEvent& e) { events.push_back(e); })
            .subscribe([&](ChannelStatus status, const std::optional<QString>&) { statuses.push_back(status); });
        return channel;
    };
    auto channel = listen();
    world.settle();
    ASSERT_EQ(statuses, std::vector<ChannelStatus>{ChannelStatus::Subscribed});

    lumrik::test::PostgresTestServer::instance().stop();
    ASSERT_TRUE(lumrik::test::runUntil([&] { return statuses.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(statuses[1], ChannelStatus::ChannelError);
    const auto unreachable = world.errorOf(world.a.from(u"room"_s).select().execute());
    ASSERT_TRUE(unreachable);
    EXPECT_TRUE(unreachable->code.startsWith(u"08"_s)) << unreachable->code.toStdString();

    lumrik::test::PostgresTestServer::instance().start();
    world.await(world.a.removeChannel(channel));
    channel = listen();
    ASSERT_TRUE(lumrik::test::runUntil([&] { return statuses.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(statuses[2], ChannelStatus::Subscribed);
    // Requests go through again once the back-off has passed.
    // (runUntil asks more than once: the row is written only until it once went through.)
    bool written = false;
    ASSERT_TRUE(lumrik::test::runUntil(
        [&] {
            written = written
                      || !world.errorOf(world.a.from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).execute());
            return written;
        },
        std::chrono::seconds(60)));
    world.settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].newRow["name"], "Raum");
}

TEST_F(PostgresServer, ForgedNotificationsOnThePublicChannelReachNoListener)
{
    const Row anton = world.insert(world.a, u"patient"_s, Row{{"first_name", "Anton"}, {"last_name", "A"}, {"office_id", world.officeA}});
    std::vector<ChangeEvent> patients;
    std::vector<ChangeEvent> versions;
    auto patientChannel = world.a.channel(u"public:patient"_s);
    patientChannel->onPostgresChanges(ChangeEventFilter::All, u"patient"_s, std::nullopt,
                                      [&](const ChangeEvent& e) { patients.push_back(e); })
        .subscribe([](ChannelStatus, const std::optional<QString>&) {});
    auto versionChannel = world.a.channel(u"public:app_version"_s);
    versionChannel->onPostgresChanges(ChangeEventFilter::All, u"app_version"_s, std::nullopt,
                                      [&](const ChangeEvent& e) { versions.push_back(e); })
        .subscribe([](ChannelStatus, const std::optional<QString>&) {});
    world.settle();

    // Any holder of the application role's password may notify on the public channel.
    const QByteArray idA = QByteArray::number(anton["id"].get<qint64>());
    const QByteArray officeA = QByteArray::number(world.officeA);
    struct Forgery {
        const char* name;
        QByteArray payload;
    };
    const Forgery forgeries[] = {
        {"a practice row carried in full",
         R"({"t":"patient","o":"I","n":{"id":999999,"first_name":"Falsch","office_id":)" + officeA + "}}"},
        {"a practice row by its keys", R"({"t":"patient","o":"U","id":)" + idA + R"(,"k":"office_id","v":)" + officeA + "}"},
        {"the delete of an existing row", R"({"t":"patient","o":"D","d":{"id":)" + idA + R"(,"office_id":)" + officeA + "}}"},
        {"a malformed message", R"({"t":"app_version","o":"I","n":{"id":"x","min_version":[1,{"a":null}]}})"},
        {"not a message at all", "]["},
        {"a public row that does not exist",
         R"({"t":"app_version","o":"I","n":{"id":999999,"platform":"macos","min_version":"99.0.0"}})"},
    };
    RawConnection raw(appAddress());
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        EXPECT_TRUE(raw.run(u"SELECT pg_notify('lumrik_public', $1)"_s, {forgery.payload}).sqlState.isEmpty());
    }
    // The same in the very form the server's own announcements have, made from a row the forger may read.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.a.currentSession()->accessToken.toUtf8()});
    const QString announce = u"SELECT pg_notify('lumrik_public', json_build_object('t', 'patient', 'o', '%1', 'n', %2, "
                             "'d', to_json(p), 'ts', 0)::text) FROM public.patient p WHERE id = $1"_s;
    EXPECT_TRUE(raw.run(announce.arg(u"U"_s, u"to_jsonb(p) || jsonb_build_object('first_name', 'Gefälscht')"_s), {idA})
                    .sqlState.isEmpty());
    EXPECT_TRUE(raw.run(announce.arg(u"D"_s, u"NULL::json"_s), {idA}).sqlState.isEmpty());
    world.settle();
    EXPECT_TRUE(patients.empty());
    EXPECT_TRUE(versions.empty());

    // The channels still hear what really changes.
    world.insert(world.a, u"patient"_s, Row{{"first_name", "Berta"}, {"last_name", "A"}, {"office_id", world.officeA}});
    world.settle();
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].newRow["first_name"], "Berta");
}
