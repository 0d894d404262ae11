// What only the practice server has to show: its boundary holds against a client that bypasses this
// program, its application role cannot reach the private schema, a session survives a restart of the
// program, and a restarted server is noticed and rejoined.
#include <functional>

#include <gtest/gtest.h>
#include <QTcpServer>
#include <QTcpSocket>

#include "backend/postgres/pg_schema.h"
#include "platform/secure/secure_store.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/pg_raw_connection.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Checks on a running PostgreSQL server what the database itself enforces, how sessions and
// channels outlive a restart, and what a set-up changes or refuses. The fixture's world supplies
// members of practices A and B, a service client and statements run as the owner, and
// RawConnection reaches the same database through appAddress(). A raw connection acts for a member
// once that member's access token is set on it, so the token comes before the statements under
// test. The server is one shared instance: a test that stops it, or creates roles on it, has to
// put that back.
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
    // Unlike the patients path, this one carries no practice's id, so it covers the case where the
    // path names no practice to decide by.
    const QString feedbackB = u"feedback/5d1f6a0c-93be-4c4e-8d0e-4f3f1c2b9a77.png"_s;
    world.await(world.b->upload(u"images"_s, feedbackB, QByteArray("geheim"), UploadOptions{}));
    world.insert(world.a, u"patient"_s, Row{{"first_name", "Anton"}, {"last_name", "A"}, {"office_id", world.officeA}});
    const QByteArray tokenA = world.a.currentSession()->accessToken.toUtf8();
    const QByteArray idB = QByteArray::number(patientB["id"].get<qint64>());
    const QByteArray officeB = QByteArray::number(world.officeB);
    const QByteArray officeA = QByteArray::number(world.officeA);

    // One try by a client outside the program. The order is setup, then A's token if withTokenOfA
    // is set, then sql, whose answer check judges. A claim made in setup is therefore in place
    // before the real token arrives.
    struct Attempt {
        const char* name;
        QString setup; // run first, on the same connection
        bool withTokenOfA;
        QString sql;
        std::vector<QByteArray> params;
        std::function<void(const RawConnection::Answer&)> check;
    };
    // A row policy hides rows instead of raising an error, so reading or updating B's rows ends as
    // a success that touched nothing. For SELECT, affected is the number of rows returned, hence 0
    // here too. The server's delete functions fit the same check because they return no row when
    // nothing was deleted.
    const auto noRows = [](const RawConnection::Answer& answer) {
        EXPECT_TRUE(answer.sqlState.isEmpty()) << answer.sqlState.toStdString();
        EXPECT_TRUE(answer.rows.empty());
        EXPECT_EQ(answer.affected, 0);
    };
    // PostgreSQL reports 42501 both for a missing right and for a new row that a policy turns
    // down. That is why inserting into B and moving rows to B share this check with the closed
    // tables, functions and roles.
    const auto refused = [](const RawConnection::Answer& answer) {
        EXPECT_EQ(answer.sqlState, u"42501"_s) << "insufficient privilege or row policy";
    };
    const QString forgedToken = u"SELECT set_config('lumrik.access_token', 'lpa_' || repeat('0', 64), false)"_s;
    // Settings like these can be written by whoever holds a connection, so naming practice B in
    // them must not change an answer. One arg() fills both places, since both are %1.
    const QString claimedPractice = u"SELECT set_config('lumrik.office_id', '%1', false), "
                                    "set_config('request.jwt.claims', '{\"office_id\": %1}', false)"_s.arg(world.officeB);
    const Attempt attempts[] = {
        {"without a session", {}, false, u"SELECT id FROM public.patient"_s, {}, noRows},
        {"with a forged token", forgedToken, false, u"SELECT id FROM public.patient"_s, {}, noRows},
        {"claiming practice B", claimedPractice, false, u"SELECT id FROM public.patient WHERE office_id = $1"_s, {officeB}, noRows},
        {"B's objects", claimedPractice, true, u"SELECT path FROM public.storage_objects"_s, {}, noRows},
        {"B's object of no practice", {}, true, u"SELECT bytes FROM public.storage_objects WHERE path = $1"_s,
         {feedbackB.toUtf8()}, noRows},
        {"overwriting B's objects", {}, true, u"UPDATE public.storage_objects SET bytes = 'x'"_s, {}, noRows},
        // The application role deletes only through the server's functions, under the same policies.
        {"deleting B's objects", {}, true, u"DELETE FROM public.storage_objects"_s, {}, refused},
        {"deleting B's objects through the server", {}, true,
         u"SELECT lumrik_api.delete_objects('images', ARRAY[$1, $2])"_s,
         {feedbackB.toUtf8(), u"patients/%1/1/scan.jpg"_s.arg(world.officeB).toUtf8()}, noRows},
        {"B's patient", claimedPractice, true, u"SELECT id FROM public.patient WHERE id = $1"_s, {idB}, noRows},
        {"updating B's patient", {}, true, u"UPDATE public.patient SET last_name = 'X' WHERE id = $1"_s, {idB}, noRows},
        {"deleting B's rows", {}, true, u"DELETE FROM public.patient WHERE office_id = $1"_s, {officeB}, refused},
        {"deleting B's rows through the server", {}, true, u"SELECT lumrik_api.delete_rows('patient', ARRAY[$1::bigint])"_s,
         {idB}, noRows},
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
        // A connection for each attempt: settings made with false last as long as the connection,
        // so a shared one would carry a claim or A's token into the next attempt, such as one
        // meant to run without a session.
        RawConnection raw(appAddress());
        if (!attempt.setup.isEmpty())
            raw.run(attempt.setup);
        if (attempt.withTokenOfA)
            raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA});
        attempt.check(raw.run(attempt.sql, attempt.params));
    }
    // Nothing of B changed, and A's token still reads A's own rows.
    EXPECT_EQ(world.rowsOf(u"patient"_s).size(), 2u);
    EXPECT_EQ(world.await(world.b->download(u"images"_s, feedbackB)), QByteArray("geheim"));
    EXPECT_EQ(world.await(world.service->from(u"patient"_s).select().eq(u"id"_s, patientB["id"]).single())["last_name"], "B");
    RawConnection raw(appAddress());
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA});
    // There is no WHERE, so the policies alone cut the two patients down to Anton. It also shows
    // that the empty answers above did not come from a token that had stopped working.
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
    // No statement, and no transaction left open, holds the server that every practice shares for long.
    EXPECT_EQ(raw.run(u"SELECT current_setting('statement_timeout'), current_setting('idle_in_transaction_session_timeout')"_s).rows,
              (std::vector<QStringList>{{u"30s"_s, u"1min"_s}}));
}

TEST_F(PostgresServer, SettingUpAgainKeepsTheDataAndTheVersion)
{
    world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    PostgresSetupOptions setup;
    setup.admin = lumrik::test::PostgresTestServer::instance().ownerAddress(world.database());
    setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
    // The set-up answers with the version it found; the upgrade test below gets 5 from a server of
    // version 5. The current version here means that there was nothing to migrate.
    EXPECT_EQ(world.await(setUpPracticeServer(setup)), pg_schema::currentVersion());
    EXPECT_EQ(world.rowsOf(u"room"_s).size(), 1u);
    EXPECT_EQ(world.await(world.a.from(u"room"_s).select().list()).size(), 1u) << "the session still holds";

    // The set-up's DDL is text with the role's name written into it, as the calls of migrations()
    // and catalogueDdl() below show. A name that would bring a statement of its own has to end in
    // ArgumentError.
    setup.appRole = u"lumrik_app; DROP TABLE room"_s;
    EXPECT_THROW(world.await(setUpPracticeServer(setup)), ArgumentError);
}

TEST_F(PostgresServer, ASessionKeptInTheStoreSurvivesARestartOfTheProgram)
{
    // Held outside both backends and shared by pointer, so what the first one stores is still
    // there when the second one starts.
    auto store = std::make_shared<InMemorySecureStore>();
    auto options = [&] {
        PostgresBackendOptions o;
        o.address = appAddress();
        // With automatic refresh off, no renewal can add an event of its own to changes, which
        // must hold exactly one at the end.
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
    // The block above destroyed the first backend without a signOut, as closing the program does.
    // The second one gets no password, only the store.
    PostgresBackend reopened(options());
    std::vector<AuthChange> changes;
    // Attached before the event loop runs again, so that the event of the restored session is not
    // missed.
    Subscription listening = reopened.authStateChanges().listen([&](const AuthChange& change) { changes.push_back(change); });
    // The session is not expected to be there right after construction: restoring it needs the
    // event loop, which runUntil keeps running.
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
    // Both channels, before and after the restart, write into the same two vectors. statuses
    // therefore reads as one history: Subscribed, then ChannelError, then Subscribed, and the
    // waits below go by its length of 2 and 3.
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
    // SQLSTATEs that begin with 08 are the class of connection errors, so any of them will do:
    // which one turns up depends on how the attempt fails.
    EXPECT_TRUE(unreachable->code.startsWith(u"08"_s)) << unreachable->code.toStdString();

    lumrik::test::PostgresTestServer::instance().start();
    // The lost channel is taken away and a new one made, so the third status comes from a fresh
    // join and the later insert is not counted by two channels.
    world.await(world.a.removeChannel(channel));
    channel = listen();
    ASSERT_TRUE(lumrik::test::runUntil([&] { return statuses.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(statuses[2], ChannelStatus::Subscribed);
    // Requests go through again once the back-off has passed.
    // (runUntil asks more than once: the row is written only until it once went through.)
    bool written = false;
    ASSERT_TRUE(lumrik::test::runUntil(
        [&] {
            // The insert is tried again as long as errorOf returns an error. After the first
            // success || skips the insert, however often the condition is asked; a second row
            // would make events 2 long.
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
    // One channel on a table whose rows belong to a practice and one on app_version, because the
    // forgeries below name both kinds.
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
    // The payloads differ in what a listener would have to believe: a whole new row in n, a row
    // named by id and by the key in k and v, a deleted row in d. The others have values of the
    // wrong kind, are not JSON at all, or name a row that is in no table.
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
        // PostgreSQL has no rights on single notification channels, so the notify itself succeeds.
        // That nothing reaches the program's listeners has to be decided on the way from the
        // notification to their callbacks.
        EXPECT_TRUE(raw.run(u"SELECT pg_notify('lumrik_public', $1)"_s, {forgery.payload}).sqlState.isEmpty());
    }
    // A member's own listening channel reaches that connection alone, not the practice's other devices.
    RawConnection member(appAddress());
    member.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.a.currentSession()->accessToken.toUtf8()});
    ASSERT_EQ(member.run(u"SELECT lumrik_api.listen_realtime()"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
    // pg_listening_channels() lists what this very connection listens on. With the public channel
    // left out, one name remains, the one listen_realtime() chose for it.
    const std::vector<QStringList> own = member.run(u"SELECT c FROM pg_listening_channels() c WHERE c <> 'lumrik_public'"_s).rows;
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(member.run(u"SELECT pg_notify($1, $2)"_s, {own[0][0].toUtf8(), forgeries[0].payload}).sqlState.isEmpty());
    // The same in the very form the server's own announcements have, made from a row the forger may read.
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.a.currentSession()->accessToken.toUtf8()});
    // The server builds this from Anton's real row: %1 is the operation and %2 the new row. The
    // forged update keeps the true row in d and changes the first name in n; the forged delete has
    // NULL for n.
    const QString announce = u"SELECT pg_notify('lumrik_public', json_build_object('t', 'patient', 'o', '%1', 'n', %2, "
                             "'d', to_json(p), 'ts', 0)::text) FROM public.patient p WHERE id = $1"_s;
    EXPECT_TRUE(raw.run(announce.arg(u"U"_s, u"to_jsonb(p) || jsonb_build_object('first_name', 'Gefälscht')"_s), {idA})
                    .sqlState.isEmpty());
    EXPECT_TRUE(raw.run(announce.arg(u"D"_s, u"NULL::json"_s), {idA}).sqlState.isEmpty());
    world.settle();
    // Checked after settle(), because an empty list straight after the notifies could just mean
    // that nothing had arrived yet.
    EXPECT_TRUE(patients.empty());
    EXPECT_TRUE(versions.empty());

    // The channels still hear what really changes.
    world.insert(world.a, u"patient"_s, Row{{"first_name", "Berta"}, {"last_name", "A"}, {"office_id", world.officeA}});
    world.settle();
    // One event for one real insert. The subscription was therefore alive all along and the
    // malformed messages did not end it, which gives the empty lists above their meaning.
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].newRow["first_name"], "Berta");
}

TEST_F(PostgresServer, AListenerHearsNoFurtherRowsOnceItsMembershipOrSessionEnds)
{
    // One way to lose the right to listen. end is given the member's profile and address, since
    // three of the cases change the profile row and the last one signs in with the address on a
    // second device.
    struct Ending {
        const char* name;
        std::function<void(const Row& profile, const QString& email)> end;
    };
    const Ending endings[] = {
        {"the profile deleted",
         [&](const Row& profile, const QString&) {
             world.await(world.service->from(u"user_profile"_s).deleteRows().eq(u"id"_s, profile["id"]).execute());
         }},
        {"the profile marked deleted",
         [&](const Row& profile, const QString&) {
             world.await(world.service->from(u"user_profile"_s).update(Row{{"deleted", true}}).eq(u"id"_s, profile["id"]).execute());
         }},
        {"the profile moved to another practice",
         [&](const Row& profile, const QString&) {
             world.await(world.service->from(u"user_profile"_s).update(Row{{"office_id", world.officeB}}).eq(u"id"_s, profile["id"]).execute());
         }},
        {"signed out everywhere from another device",
         [&](const Row&, const QString& email) {
             std::unique_ptr<BackendClient> other = world.newClient();
             world.await(other->signInWithPassword(email, u"geheim-C-789"_s));
             world.await(other->signOut(SignOutScope::Global));
         }},
    };
    int number = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // Each pass takes an account of its own, carla1 to carla4, because the pass before has
        // ended the membership or the sessions of its account.
        const QString email = u"carla%1@praxis-a.de"_s.arg(++number);
        const AuthUser carla = world.createUser(email, u"geheim-C-789"_s);
        const Row profile = world.insert(*world.service, u"user_profile"_s, ConformanceWorld::profile(carla, world.officeA));
        std::unique_ptr<BackendClient> device = world.newClient();
        world.await(device->signInWithPassword(email, u"geheim-C-789"_s));
        std::vector<ChangeEvent> events;
        auto channel = device->channel(u"public:room"_s);
        channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt, [&](const ChangeEvent& e) { events.push_back(e); })
            .subscribe([](ChannelStatus, const std::optional<QString>&) {});
        // A client of its own that only listens and never asks again.
        RawConnection raw(appAddress());
        raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {device->currentSession()->accessToken.toUtf8()});
        ASSERT_EQ(raw.run(u"SELECT lumrik_api.listen_realtime()"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
        // And a connection without a session that copied the name the listener hears on.
        const std::vector<QStringList> names = raw.run(u"SELECT c FROM pg_listening_channels() c WHERE c <> 'lumrik_public'"_s).rows;
        ASSERT_EQ(names.size(), 1u);
        RawConnection copy(appAddress());
        // The quotes keep the copied name exactly as it is; PostgreSQL turns an unquoted name into
        // lower case and would listen on another channel if it held capitals.
        ASSERT_TRUE(copy.run(u"LISTEN \"%1\""_s.arg(names[0][0])).sqlState.isEmpty());
        // Without the public channel the mark sent below would not reach this connection, and
        // listenUntil would wait out its 30 seconds and fail.
        ASSERT_TRUE(copy.run(u"LISTEN lumrik_public"_s).sqlState.isEmpty());
        world.settle();

        world.insert(world.a, u"room"_s, Row{{"name", "Vorher"}, {"office_id", world.officeA}});
        world.settle();
        ASSERT_EQ(events.size(), 1u);
        // All three listeners have to hear 'Vorher' first. Otherwise their silence about 'Nachher'
        // could come from a listener that never worked.
        const auto heardBefore = raw.listenUntil([](const QByteArray& payload) { return payload.contains("Vorher"); });
        ASSERT_FALSE(heardBefore.empty()) << "the listener heard the practice before";
        ASSERT_FALSE(copy.listenUntil([](const QByteArray& payload) { return payload.contains("Vorher"); }).empty());

        ending.end(profile, email);
        world.insert(world.a, u"room"_s, Row{{"name", "Nachher"}, {"office_id", world.officeA}});
        // A mark on the public channel after the change: a listener still listening hears the change first.
        RawConnection marker(appAddress());
        // PostgreSQL delivers notifications in the order their transactions commit. The insert of
        // 'Nachher' was committed before this one, so a connection that has read the mark has
        // nothing about that row still on its way.
        marker.run(u"SELECT pg_notify('lumrik_public', 'mark')"_s);
        world.settle();
        EXPECT_EQ(events.size(), 1u) << "the device's channel heard the practice after the end";
        // The wait ends with the mark or with the loss of the connection, so it does not matter
        // whether the server closes the listener or just stops telling it. What was heard up to
        // then is searched either way.
        for (const QByteArray& payload : raw.listenUntil([](const QByteArray& payload) { return payload == "mark"; }))
            EXPECT_FALSE(payload.contains("Nachher")) << "the raw listener heard the practice after the end";
        for (const QByteArray& payload : copy.listenUntil([](const QByteArray& payload) { return payload == "mark"; }))
            EXPECT_FALSE(payload.contains("Nachher")) << "the copied channel heard the practice after the end";
        // The callback refers to this pass's events, which is destroyed before device is. Removing
        // the channel first keeps a late change from reaching a vector that is gone.
        world.await(device->removeChannel(channel));
    }
}

TEST_F(PostgresServer, AnIdTheApplicationChoosesCannotUseUpTheSharedSequence)
{
    const Row room = world.insert(world.a, u"room"_s, Row{{"name", "Raum 1"}, {"office_id", world.officeA}});
    const qint64 issued = room["id"].get<qint64>();
    struct Attempt {
        const char* name;
        std::function<QCoro::Task<TableResult>()> write;
    };
    // The first id is the largest a bigint can hold: a sequence moved there could issue nothing
    // more. The second is the very id the sequence would give out next, and the third leaves a gap
    // of 1000.
    const Attempt attempts[] = {
        {"an insert at the top of the range",
         [&] { return world.a.from(u"room"_s).insert(Row{{"id", 9223372036854775807LL}, {"name", "X"}, {"office_id", world.officeA}}).execute(); }},
        {"an insert just above the last issued id",
         [&] { return world.a.from(u"room"_s).insert(Row{{"id", issued + 1}, {"name", "X"}, {"office_id", world.officeA}}).execute(); }},
        {"an upsert of a new row with a high id",
         [&] { return world.a.from(u"room"_s).upsert(Row{{"id", issued + 1000}, {"name", "X"}, {"office_id", world.officeA}}).execute(); }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        const std::optional<BackendError> error = world.errorOf(attempt.write());
        ASSERT_TRUE(error);
        // The code PostgreSQL itself uses when a statement supplies a value for a column that is
        // GENERATED ALWAYS.
        EXPECT_EQ(error->code, u"428C9"_s);
    }
    // The same from a client that bypasses the application.
    RawConnection raw(appAddress());
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.a.currentSession()->accessToken.toUtf8()});
    EXPECT_EQ(raw.run(u"INSERT INTO public.room (id, name, office_id) VALUES ($1, 'X', $2)"_s,
                      {QByteArray("9223372036854775806"), QByteArray::number(world.officeA)}).sqlState, u"428C9"_s);

    // Ids the server issued still serve an upsert over the row, and the next row gets the next id.
    const Row renamed = world.await(world.a.from(u"room"_s).upsert(Row{{"id", issued}, {"name", "Raum A"}, {"office_id", world.officeA}}).select().single());
    EXPECT_EQ(renamed["name"], "Raum A");
    const Row next = world.insert(*world.b, u"room"_s, Row{{"name", "Raum B"}, {"office_id", world.officeB}});
    // Neither the refused writes nor the upsert over an existing row used up a number. With issued
    // = 1 the next row gets 2, although it belongs to practice B: both practices draw from one
    // sequence.
    EXPECT_EQ(next["id"].get<qint64>(), issued + 1);
    // The schema owner may still place a row above the sequence (an import), which then continues after it.
    world.insert(*world.service, u"room"_s, Row{{"id", issued + 100}, {"name", "Import"}, {"office_id", world.officeA}});
    // With issued = 1 the import sits at 101 and the next row gets 102. Had the sequence stayed at
    // 2, it would later have run into the imported id.
    EXPECT_EQ(world.insert(world.a, u"room"_s, Row{{"name", "Danach"}, {"office_id", world.officeA}})["id"].get<qint64>(), issued + 101);
}

TEST_F(PostgresServer, SettingUpStripsWhatTheApplicationRoleWasGivenElsewhereAndRefusesAPowerfulRole)
{
    PostgresSetupOptions setup;
    setup.admin = lumrik::test::PostgresTestServer::instance().ownerAddress(world.database());
    setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
    // Rights an administrator may have handed the existing role by hand.
    world.ownerStatement(u"GRANT pg_read_all_data TO lumrik_app"_s);
    world.ownerStatement(u"GRANT USAGE ON SCHEMA lumrik_private TO lumrik_app"_s);
    world.ownerStatement(u"GRANT SELECT ON lumrik_private.users TO lumrik_app"_s);
    world.ownerStatement(u"GRANT TRUNCATE ON public.patient TO lumrik_app"_s);
    world.ownerStatement(u"GRANT EXECUTE ON FUNCTION lumrik_api.listen_realtime_all() TO lumrik_app"_s);
    world.ownerStatement(u"GRANT CREATE ON SCHEMA public TO lumrik_app"_s);
    world.ownerStatement(u"CREATE SCHEMA IF NOT EXISTS elsewhere"_s);
    world.ownerStatement(u"CREATE TABLE IF NOT EXISTS elsewhere.notes (text text)"_s);
    world.ownerStatement(u"GRANT USAGE ON SCHEMA elsewhere TO lumrik_app"_s);
    world.ownerStatement(u"GRANT SELECT ON elsewhere.notes TO lumrik_app"_s);
    // The grants above reach the role in different ways: by membership in another role, on
    // schemas, tables and a function, and in a schema the catalogue knows nothing of. One set-up
    // has to take back all of them.
    world.await(setUpPracticeServer(setup));

    RawConnection raw(appAddress());
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.a.currentSession()->accessToken.toUtf8()});
    EXPECT_EQ(raw.run(u"SELECT pg_has_role('pg_read_all_data', 'MEMBER')"_s).rows, (std::vector<QStringList>{{u"f"_s}}));
    const struct {
        const char* name;
        QString sql;
    } taken[] = {
        {"the password hashes", u"SELECT password_hash FROM lumrik_private.users"_s},
        {"emptying a table", u"TRUNCATE public.patient"_s},
        {"every practice's channel", u"SELECT lumrik_api.listen_realtime_all()"_s},
        {"a table of its own", u"CREATE TABLE public.mine (x int)"_s},
        {"another schema's table", u"SELECT * FROM elsewhere.notes"_s},
    };
    for (const auto& attempt : taken) {
        SCOPED_TRACE(attempt.name);
        // Each statement is one that a grant above had allowed, so 42501 shows that the right is
        // gone and not that it was missing from the start.
        EXPECT_EQ(raw.run(attempt.sql).sqlState, u"42501"_s);
    }
    // What the set-up gives stays.
    EXPECT_TRUE(raw.run(u"SELECT id FROM public.patient"_s).sqlState.isEmpty());
    EXPECT_TRUE(raw.run(u"SELECT path FROM public.storage_objects"_s).sqlState.isEmpty());
    // Zero rows, because this test inserts no room. What counts is that await gets an answer and
    // no error, so A's session still works after the rights were rebuilt.
    EXPECT_EQ(world.await(world.a.from(u"room"_s).select().list()).size(), 0u);

    // A role with more power than the policies allow is refused, and left as it was.
    world.ownerStatement(u"DROP ROLE IF EXISTS lumrik_test_super"_s);
    // Roles belong to the whole server and not to one database, so one left by an interrupted run
    // would make CREATE ROLE fail. The same goes for dropping them again at the end.
    world.ownerStatement(u"DROP ROLE IF EXISTS lumrik_test_bypass"_s);
    world.ownerStatement(u"CREATE ROLE lumrik_test_super SUPERUSER"_s);
    world.ownerStatement(u"CREATE ROLE lumrik_test_bypass BYPASSRLS"_s);
    const struct {
        const char* name;
        QString role;
    } refused[] = {
        {"the role setting up the server", u"postgres"_s},
        {"a superuser", u"lumrik_test_super"_s},
        {"a role beyond the row policies", u"lumrik_test_bypass"_s},
    };
    for (const auto& attempt : refused) {
        SCOPED_TRACE(attempt.name);
        setup.appRole = attempt.role;
        EXPECT_THROW(world.await(setUpPracticeServer(setup)), ArgumentError);
    }
    RawConnection owner(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()));
    // Read after the refusals: a set-up that had stripped a role first and refused it afterwards
    // would show an f where the role was created with a t.
    EXPECT_EQ(owner.run(u"SELECT rolname, rolsuper, rolbypassrls FROM pg_roles WHERE rolname IN ('postgres', 'lumrik_test_super', "
                        "'lumrik_test_bypass') ORDER BY rolname"_s).rows,
              (std::vector<QStringList>{{u"lumrik_test_bypass"_s, u"f"_s, u"t"_s},
                                        {u"lumrik_test_super"_s, u"t"_s, u"f"_s},
                                        {u"postgres"_s, u"t"_s, u"t"_s}}));
    // A role that owns the practice's tables is refused as well.
    setup.appRole = u"lumrik_test_owner"_s;
    world.ownerStatement(u"DROP ROLE IF EXISTS lumrik_test_owner"_s);
    world.ownerStatement(u"CREATE ROLE lumrik_test_owner"_s);
    // The table handed over is elsewhere.notes, which lies outside the public schema; owning it is
    // enough for the refusal.
    world.ownerStatement(u"ALTER TABLE elsewhere.notes OWNER TO lumrik_test_owner"_s);
    EXPECT_THROW(world.await(setUpPracticeServer(setup)), ArgumentError);
    world.ownerStatement(u"DROP TABLE elsewhere.notes"_s);
    // The table goes first, since PostgreSQL does not drop a role that still owns something.
    world.ownerStatement(u"DROP ROLE lumrik_test_owner"_s);
    world.ownerStatement(u"DROP ROLE lumrik_test_super"_s);
    world.ownerStatement(u"DROP ROLE lumrik_test_bypass"_s);
}

TEST_F(PostgresServer, TemporaryTablesCannotStandInForTheCatalogue)
{
    const QByteArray tokenA = world.a.currentSession()->accessToken.toUtf8();
    const QByteArray officeA = QByteArray::number(world.officeA);
    // B listens on a connection of its own; nothing A does may take its record away.
    RawConnection listenerB(appAddress());
    listenerB.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.b->currentSession()->accessToken.toUtf8()});
    ASSERT_EQ(listenerB.run(u"SELECT lumrik_api.listen_realtime()"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
    RawConnection owner(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()));
    // Counted as the owner, because the application role cannot read the private schema. The
    // number is 1 while B's raw connection listens.
    const auto listenersOfB = [&] {
        return owner.run(u"SELECT count(*) FROM lumrik_private.listeners WHERE user_id = $1"_s, {world.userB.id.toUtf8()})
            .rows.front().front().toInt();
    };

    // The application role may create no temporary table at all.
    {
        RawConnection raw(appAddress());
        EXPECT_EQ(raw.run(u"CREATE TEMP TABLE pg_class (oid oid, relowner oid)"_s).sqlState, u"42501"_s);
    }
    // Where an administrator gave it the right all the same, the functions with the owner's rights still read
    // the catalogue: a table that makes "patient" look owned by the application role...
    world.ownerStatement(u"GRANT TEMPORARY ON DATABASE %1 TO lumrik_app"_s.arg(world.database()));
    RawConnection raw(appAddress());
    raw.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {tokenA});
    // A table name without a schema is looked up among the connection's temporary tables first,
    // unless the search path gives pg_temp another place. A function that merely says pg_class
    // would find this table, whose one row calls the application role patient's owner. script() is
    // used because it takes several statements in one text.
    ASSERT_EQ(raw.script(u"CREATE TEMP TABLE pg_class (oid oid, relowner oid); "
                         "INSERT INTO pg_temp.pg_class SELECT 'public.patient'::regclass, r.oid FROM pg_catalog.pg_roles r "
                         "WHERE r.rolname = current_user"_s),
              QString());
    EXPECT_EQ(raw.run(u"INSERT INTO public.patient (id, first_name, office_id) VALUES (9223372036854775807, 'X', $1)"_s, {officeA}).sqlState,
              u"428C9"_s);
    // ... and an empty activity that makes every listener look gone.
    ASSERT_EQ(raw.script(u"CREATE TEMP TABLE pg_stat_activity (pid integer, backend_start timestamptz)"_s), QString());
    // Run on the connection that has the empty pg_stat_activity. A function that looked for live
    // listeners there would find none and could clear B's record, which the count after this rules
    // out.
    EXPECT_EQ(raw.run(u"SELECT lumrik_api.listen_realtime()"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
    EXPECT_EQ(listenersOfB(), 1);

    // B writes on, and its listener still ends with its sign-out.
    EXPECT_FALSE(world.errorOf(world.b->from(u"patient"_s).insert(Row{{"first_name", "Berta"}, {"office_id", world.officeB}}).execute()));
    // The sign-out goes through B's program connection, while listenerB is a separate one on the
    // same session. Both the end of that connection and the removal of its record have to follow
    // from it.
    world.await(world.b->signOut(SignOutScope::Global));
    // The condition is false for every payload, so just the loss of the connection ends the wait;
    // if it does not come within 30 seconds, listenUntil reports a failure.
    listenerB.listenUntil([](const QByteArray&) { return false; }); // until the server ends the connection
    EXPECT_EQ(listenersOfB(), 0);
}

TEST_F(PostgresServer, ADeviceNeitherEndsNorWatchesAnotherDevicesConnections)
{
    RawConnection other(appAddress());
    other.run(u"SELECT set_config('lumrik.access_token', $1, false)"_s, {world.b->currentSession()->accessToken.toUtf8()});
    ASSERT_EQ(other.run(u"SELECT lumrik_api.listen_realtime()"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
    const QByteArray pid = QByteArray::number(other.backendPid());
    // All devices connect as the same role, and PostgreSQL by default lets a role cancel or end
    // its own connections and read their statements. Without rights taken away, one device could
    // do this to every other.
    const struct {
        const char* name;
        QString sql;
        std::vector<QByteArray> params;
    } attempts[] = {
        {"ending its connection", u"SELECT pg_terminate_backend($1)"_s, {pid}},
        {"cancelling its statement", u"SELECT pg_cancel_backend($1)"_s, {pid}},
        {"reading the statements of every connection", u"SELECT pid, query FROM pg_stat_activity"_s, {}},
        {"the same through the function behind it", u"SELECT pid, query FROM pg_stat_get_activity(NULL)"_s, {}},
        {"or per backend", u"SELECT pg_stat_get_backend_activity(s) FROM pg_stat_get_backend_idset() s"_s, {}},
    };
    RawConnection raw(appAddress());
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        // The refusal comes from the right to call or read, so it does not depend on whether the
        // process named by pid is still there.
        EXPECT_EQ(raw.run(attempt.sql, attempt.params).sqlState, u"42501"_s);
    }
    EXPECT_EQ(other.run(u"SELECT 1"_s).rows, (std::vector<QStringList>{{u"1"_s}})) << "the other connection lives on";
}

TEST_F(PostgresServer, AnAuditEntryKeepsTheSessionsAccountWhateverActorAClientNames)
{
    RawConnection raw(appAddress());
    ASSERT_TRUE(raw.run(u"BEGIN"_s).sqlState.isEmpty());
    raw.run(u"SELECT lumrik_api.begin_request($1, $2, 'admin', 'backend')"_s,
            {world.a.currentSession()->accessToken.toUtf8(), QByteArray("Bernd").toBase64()});
    ASSERT_TRUE(raw.run(u"INSERT INTO public.room (name, office_id) VALUES ('Raum', $1)"_s, {QByteArray::number(world.officeA)})
                    .sqlState.isEmpty());
    // The log is the server's to write: the client cannot put another account there afterwards either.
    const RawConnection::Answer rewritten = raw.run(u"UPDATE public.audit_log SET actor_id = $1"_s, {world.userB.id.toUtf8()});
    EXPECT_TRUE(rewritten.sqlState.isEmpty());
    // The UPDATE raises no error but finds no row it may change. The transaction stays usable, and
    // the COMMIT after it keeps the audit entry for the service client to read.
    EXPECT_EQ(rewritten.affected, 0);
    ASSERT_TRUE(raw.run(u"COMMIT"_s).sqlState.isEmpty());
    const std::vector<Row> entries = world.await(world.service->from(u"audit_log"_s).select().eq(u"table_name"_s, "room").list());
    ASSERT_EQ(entries.size(), 1u);
    // The account comes from the access token. 'Bernd' is no therapist in this world, so the entry
    // has the account's address as its name instead of the claimed one.
    EXPECT_EQ(entries[0]["actor_id"], world.userA.id.toStdString());
    EXPECT_EQ(entries[0]["actor_name"], world.userA.email.toStdString()) << "nor another name";
}

TEST_F(PostgresServer, ASignInLinkTellsNoAddressApartAndCreatesNothingForAnUnknownOne)
{
    // A cooldown longer than any pause of a loaded machine.
    world.ownerStatement(u"UPDATE lumrik_private.settings SET link_cooldown_seconds = 3600"_s);
    RawConnection owner(lumrik::test::PostgresTestServer::instance().ownerAddress(world.database()));
    // Accounts and waiting mails in one row, so comparing two answers notices a change in either.
    const auto counts = [&] {
        return owner.run(u"SELECT (SELECT count(*) FROM lumrik_private.users), (SELECT count(*) FROM lumrik_private.mail_outbox)"_s).rows;
    };
    const auto before = counts();
    std::unique_ptr<BackendClient> device = world.newClient();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(world.errorOf(device->signInWithOtp(u"fremd%1@example.org"_s.arg(i), QString())));
    EXPECT_EQ(counts(), before) << "no account and no mail for addresses without an account";

    // Answers of the same shape for an address with an account and one without, first and within the
    // cooldown; only the address with an account gets a mail.
    RawConnection raw(appAddress());
    // Asked without the program in between, so the columns can be compared as the server sends
    // them, before a client turns them into errors.
    const auto ask = [&](const char* address) {
        return raw.run(u"SELECT * FROM lumrik_api.request_link($1, NULL)"_s, {QByteArray(address)});
    };
    const RawConnection::Answer known = ask("anna@praxis-a.de");
    const RawConnection::Answer unknown = ask("niemand@praxis-a.de");
    ASSERT_TRUE(known.sqlState.isEmpty());
    EXPECT_EQ(known.rows, unknown.rows);
    // Seven columns, a status and six NULLs, which PQgetvalue returns as empty text. Equal rows
    // alone would not do: both could carry the same needless detail.
    EXPECT_EQ(known.rows, (std::vector<QStringList>{{u"ok"_s, {}, {}, {}, {}, {}, {}}}));
    // Both addresses were asked about a moment ago, so both are now within the hour's cooldown,
    // the one without an account as well.
    for (const RawConnection::Answer& again : {ask("anna@praxis-a.de"), ask("niemand@praxis-a.de")}) {
        ASSERT_EQ(again.rows.size(), 1u);
        EXPECT_EQ(again.rows[0][0], u"over_email_send_rate_limit"_s);
        const qint64 wait = again.rows[0][3].toLongLong(); // whole seconds, in microseconds
        // The bound is 3600 s times 1,000,000, that is 3,600,000,000 microseconds. An answer such
        // as 3,599,000,000 passes; 3,599,500,000 would not, as it is not a whole second.
        EXPECT_TRUE(wait > 0 && wait <= 3600LL * 1'000'000 && wait % 1'000'000 == 0) << wait;
        EXPECT_EQ(again.rows[0].mid(4), (QStringList{{}, {}, {}})) << "nothing else";
    }
    // Four questions were asked directly, two of them for Anna, yet there is one mail: the first
    // question caused it and the cooldown stopped the second.
    EXPECT_EQ(world.outbox().size(), 1u);
    EXPECT_EQ(world.outbox().front().recipient, u"anna@praxis-a.de"_s);

    // The client reads the refusal as the sign-in screen knows it.
    const auto refused = world.errorOf(device->signInWithOtp(u"Fremd0@Example.org "_s, QString()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, u"over_email_send_rate_limit"_s);
    EXPECT_TRUE(refused->message().contains(u"you can only request this after"_s)) << refused->message().toStdString();
}

TEST_F(PostgresServer, PasswordParametersTellNoAddressApart)
{
    RawConnection raw(appAddress());
    const auto parameters = [&](const char* address) {
        const RawConnection::Answer answer = raw.run(u"SELECT r_iterations, r_salt FROM lumrik_api.password_parameters($1)"_s,
                                                     {QByteArray(address)});
        EXPECT_EQ(answer.rows.size(), 1u);
        return answer.rows.empty() ? QStringList() : answer.rows.front();
    };
    // Compares what an observer could tell apart: the count, the salt's length in bytes and the
    // length of its text. A salt of 16 bytes is 24 characters of Base64, padding included.
    const auto sameShape = [&](const QStringList& known, const QStringList& unknown) {
        EXPECT_EQ(known[0], unknown[0]) << "the iteration count";
        EXPECT_EQ(QByteArray::fromBase64(known[1].toLatin1()).size(), 16);
        EXPECT_EQ(QByteArray::fromBase64(unknown[1].toLatin1()).size(), 16);
        EXPECT_EQ(known[1].size(), unknown[1].size());
    };
    sameShape(parameters("anna@praxis-a.de"), parameters("niemand@praxis-a.de"));
    // A real account's salt stays the same from one question to the next. One made up anew for
    // each question would show that the address has no account.
    EXPECT_EQ(parameters("niemand@praxis-a.de"), parameters("niemand@praxis-a.de")) << "an unknown address's salt is stable";

    // The server's count goes up: an account still at the old one is set anew at its next sign-in.
    world.ownerStatement(u"UPDATE lumrik_private.settings SET password_iterations = 2000"_s);
    const QStringList old = parameters("anna@praxis-a.de");
    EXPECT_EQ(old[0], u"1000"_s);
    std::unique_ptr<BackendClient> device = world.newClient();
    // The stored hash cannot be moved to a higher count by itself; it takes the password, which is
    // at hand during a sign-in. So the change from 1000 to 2000 happens here.
    world.await(device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    const QStringList upgraded = parameters("anna@praxis-a.de");
    sameShape(upgraded, parameters("niemand@praxis-a.de"));
    EXPECT_EQ(upgraded[0], u"2000"_s);
    EXPECT_NE(upgraded[1], old[1]) << "a fresh salt";
    // A new client signs in with the same password, so the hash stored by the upgrade fits its new
    // salt and count.
    EXPECT_FALSE(world.errorOf(world.newClient()->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s)));
    // A password is set with the server's count; one set below it is refused.
    EXPECT_FALSE(world.errorOf(world.a.updatePassword(u"Neu-und-lang-1"_s)));
    EXPECT_EQ(parameters("anna@praxis-a.de")[0], u"2000"_s);
    // The refusal arrives as a status in the row and not as an SQLSTATE. The count sent is 1000
    // while the server now asks for 2000.
    EXPECT_EQ(raw.run(u"SELECT status FROM lumrik_api.update_password($1, 1000, 'c2FsdHNhbHRzYWx0', $2)"_s,
                      {world.a.currentSession()->accessToken.toUtf8(), QByteArray(32, 'k').toBase64()}).rows,
              (std::vector<QStringList>{{u"validation_failed"_s}}));
}

TEST_F(PostgresServer, SettingUpRefusesToFinishWhileAFunctionCouldReadATemporaryTable)
{
    PostgresSetupOptions setup;
    setup.admin = lumrik::test::PostgresTestServer::instance().ownerAddress(world.database());
    setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
    // change breaks one function, undo puts it back, and named is the text the error has to
    // contain. A function with its owner's rights that looks in pg_temp first, or has no fixed
    // search path, could read a table the caller made instead of the real one.
    const struct {
        const char* name;
        QString change;
        QString undo;
        QString named;
    } cases[] = {
        {"a function of the server without its search path", u"ALTER FUNCTION lumrik_private.stamp_row() RESET search_path"_s,
         u"ALTER FUNCTION lumrik_private.stamp_row() SET search_path = pg_catalog, pg_temp"_s, u"lumrik_private.stamp_row()"_s},
        {"one searching pg_temp first",
         u"ALTER FUNCTION lumrik_api.session_user_id() SET search_path = pg_temp, pg_catalog"_s,
         u"ALTER FUNCTION lumrik_api.session_user_id() SET search_path = pg_catalog, pg_temp"_s, u"lumrik_api.session_user_id()"_s},
        {"an owner-rights function someone added to public",
         u"CREATE FUNCTION public.helper() RETURNS integer LANGUAGE sql SECURITY DEFINER AS 'SELECT 1'"_s,
         u"DROP FUNCTION public.helper()"_s, u"helper()"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.ownerStatement(c.change);
        try {
            world.await(setUpPracticeServer(setup));
            ADD_FAILURE() << "the set-up finished";
        } catch (const StateError& error) {
            EXPECT_TRUE(error.message().contains(c.named)) << error.message().toStdString();
        }
        // Reached in both outcomes, since ADD_FAILURE does not leave the test. Without it the next
        // case would still find this function broken and could pass for the wrong reason.
        world.ownerStatement(c.undo);
    }
    // A right handed to everybody by hand is taken again; the set-up then finishes.
    world.ownerStatement(u"GRANT TEMPORARY ON DATABASE %1 TO PUBLIC"_s.arg(world.database()));
    world.ownerStatement(u"GRANT EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint) TO PUBLIC"_s);
    // Unlike the functions above, a grant is not reported but simply taken back, so this set-up
    // finishes.
    EXPECT_EQ(world.await(setUpPracticeServer(setup)), pg_schema::currentVersion());
    RawConnection raw(appAddress());
    // Both questions also count what the role would get through PUBLIC, which is where the two
    // grants went.
    EXPECT_EQ(raw.run(u"SELECT has_database_privilege(current_database(), 'TEMPORARY'), "
                      "has_function_privilege('pg_terminate_backend(integer, bigint)', 'EXECUTE')"_s).rows,
              (std::vector<QStringList>{{u"f"_s, u"f"_s}}));
}

namespace {

// What a set-up decides in a database: functions with their settings and rights, tables, columns, policies,
// triggers, indices, the rights on the database and the catalogue entries the set-up restricts, and the
// schema version; rights as they hold (PostgreSQL's defaults where none are written down). Not the rows.
QString schemaOf(RawConnection& owner)
{
    // Each part yields lines that start with their kind, and sorting them before they are joined
    // makes the text independent of the order in which things were created. Functions and tables
    // appear by name and not by OID, because OIDs differ between databases. Two schemas can then
    // be compared as two strings.
    const RawConnection::Answer answer = owner.run(uR"sql(
SELECT string_agg(line, E'\n' ORDER BY line) FROM (
    SELECT 'function ' || p.oid::regprocedure::text || ' ' || coalesce(p.proacl, acldefault('f', p.proowner))::text || E'\n' || pg_get_functiondef(p.oid)
           AS line
      FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname IN ('lumrik_api', 'lumrik_private')
    UNION ALL
    SELECT 'relation ' || n.nspname || '.' || c.relname || ' ' || c.relkind::text || ' '
           || coalesce(c.relacl, acldefault(CASE WHEN c.relkind = 'S' THEN 's' ELSE 'r' END::"char", c.relowner))::text || ' '
           || c.relrowsecurity
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname IN ('public', 'lumrik_api', 'lumrik_private')
    UNION ALL
    SELECT 'column ' || c.table_schema || '.' || c.table_name || '.' || c.column_name || ' ' || c.data_type || ' '
           || c.is_nullable || ' ' || coalesce(c.column_default, '') || ' ' || coalesce(c.collation_name, '')
      FROM information_schema.columns c WHERE c.table_schema IN ('public', 'lumrik_api', 'lumrik_private')
    UNION ALL
    SELECT 'policy ' || schemaname || '.' || tablename || '.' || policyname || ' ' || cmd || ' ' || coalesce(qual, '')
           || ' ' || coalesce(with_check, '')
      FROM pg_policies
    UNION ALL
    SELECT 'trigger ' || pg_get_triggerdef(t.oid) FROM pg_trigger t WHERE NOT t.tgisinternal
    UNION ALL
    SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname IN ('public', 'lumrik_api', 'lumrik_private')
    UNION ALL
    SELECT 'constraint ' || conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid)
      FROM pg_constraint WHERE connamespace IN (SELECT oid FROM pg_namespace WHERE nspname IN ('public', 'lumrik_private'))
    UNION ALL
    SELECT 'schema ' || nspname || ' ' || coalesce(nspacl, acldefault('n', nspowner))::text FROM pg_namespace
     WHERE nspname IN ('public', 'lumrik_api', 'lumrik_private')
    UNION ALL
    SELECT 'database ' || coalesce(datacl, acldefault('d', datdba))::text FROM pg_database WHERE datname = current_database()
    UNION ALL
    SELECT 'catalogue ' || p.oid::regprocedure::text || ' ' || coalesce(p.proacl, acldefault('f', p.proowner))::text FROM pg_proc p
     WHERE p.oid IN ('pg_terminate_backend(integer, bigint)'::regprocedure, 'pg_cancel_backend(integer)'::regprocedure,
                     'pg_stat_get_activity(integer)'::regprocedure, 'pg_stat_get_backend_activity(integer)'::regprocedure)
    UNION ALL
    SELECT 'catalogue pg_stat_activity ' || coalesce(relacl, acldefault('r', relowner))::text FROM pg_class WHERE oid = 'pg_stat_activity'::regclass
    UNION ALL
    SELECT 'meta ' || key || '=' || value FROM lumrik_private.meta
) lines
)sql"_s);
    EXPECT_TRUE(answer.sqlState.isEmpty()) << answer.sqlState.toStdString();
    EXPECT_FALSE(answer.rows.empty());
    // The checks before this do not leave the function, so a failed query comes through here with
    // no rows, and front() on them would be undefined.
    return answer.rows.empty() ? QString() : answer.rows.front().front();
}

} // namespace

TEST_F(PostgresServer, SettingUpAServerOfTheVersionBeforeUpgradesItOnceAndThenChangesNothing)
{
    lumrik::test::PostgresTestServer& server = lumrik::test::PostgresTestServer::instance();
    // A database of its own, because the fixture's has already been set up. The application role
    // need not be made again, since roles hold for the whole server.
    const QString database = server.createEmptyDatabase();
    {
        // The server as the set-up of version 5 left it: its files, and the catalogue as it was then made
        // (functions searching pg_catalog only); temporary tables and the catalogue's functions as PostgreSQL
        // gives them to everybody.
        QString sql = u"BEGIN; SET LOCAL check_function_bodies = false; SET LOCAL client_min_messages = warning; "
                      "CREATE SCHEMA lumrik_private; CREATE TABLE lumrik_private.meta (key text PRIMARY KEY, value text NOT NULL);\n"_s;
        // Takes the migrations numbered up to 5 and leaves later ones for the set-up under test to
        // apply.
        for (const auto& [number, text] : pg_schema::migrations(u"lumrik_app"_s)) {
            if (number <= 5)
                sql += text + u'\n';
        }
        // The generated DDL already has the newer search path, so the older one is put back by
        // replacing the text. The upgrade then has functions to correct.
        sql += pg_schema::catalogueDdl(*BackendCatalogue::standard(), u"lumrik_app"_s)
                   .replace(u"SET search_path = pg_catalog, pg_temp"_s, u"SET search_path = pg_catalog"_s);
        // The recorded version tells the set-up where to go on. It is written in the same
        // transaction as the schema, so a failure anywhere leaves neither.
        sql += u"INSERT INTO lumrik_private.meta VALUES ('schema_version', '5'); COMMIT;"_s;
        RawConnection owner(server.ownerAddress(database));
        ASSERT_EQ(owner.script(sql), QString());
        EXPECT_EQ(owner.run(u"SELECT has_database_privilege('lumrik_app', current_database(), 'TEMPORARY')"_s).rows,
                  (std::vector<QStringList>{{u"t"_s}}));
    }
    PostgresSetupOptions setup;
    setup.admin = server.ownerAddress(database);
    setup.appRole = QString::fromLatin1(lumrik::test::PostgresTestServer::appRole);
    // 5 is the version found, not the one reached. The second call finds the current version,
    // which shows that the first one recorded its work.
    EXPECT_EQ(world.await(setUpPracticeServer(setup)), 5);
    QString first;
    {
        RawConnection owner(server.ownerAddress(database));
        first = schemaOf(owner);
    }
    EXPECT_EQ(world.await(setUpPracticeServer(setup)), pg_schema::currentVersion());
    {
        RawConnection owner(server.ownerAddress(database));
        EXPECT_EQ(schemaOf(owner), first) << "the second set-up changed nothing";
    }
    // The upgraded server is the one a new set-up makes, so everything shown of a new one holds for it.
    RawConnection fresh(server.ownerAddress(world.database()));
    // The fixture's database was set up from nothing. The two texts can be equal although the
    // databases have different names, because the query lists the database's rights without its
    // name.
    EXPECT_EQ(first, schemaOf(fresh));
    // PostgreSQL does not drop a database that still has connections. The raw ones to it were
    // opened in blocks of their own and are closed by now.
    server.dropDatabase(database);
}

// A server that takes the connection and never answers: the channel's join times out. (The practice server
// never ends a channel with CLOSED: a connection it ends, for whatever reason, is a lost one, CHANNEL_ERROR.)
TEST(PostgresRealtimeStatuses, AServerThatNeverAnswersTimesTheJoinOut)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Holding the sockets keeps the connections open, so the client sees silence and not a close.
    // Declared after silent, the vector is destroyed first; each socket is a child of the server,
    // which would otherwise delete it a second time.
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            accepted.emplace_back(socket);
    });
    PostgresBackendOptions options;
    // listen() was given no port and the system picked a free one, so the address can be built
    // only after that call.
    options.address = PgServerAddress{"host=127.0.0.1 port=" + QByteArray::number(silent.serverPort()) + " dbname=lumrik user=lumrik_app", {}};
    // Short, so the join gives up long before the 30 seconds the test waits.
    options.connectTimeout = std::chrono::milliseconds(300);
    options.autoRefreshToken = false;
    PostgresBackend backend(std::move(options));
    std::vector<ChannelStatus> statuses;
    auto channel = backend.channel(u"public:room"_s);
    channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt, [](const ChangeEvent&) {})
        .subscribe([&](ChannelStatus status, const std::optional<QString>&) { statuses.push_back(status); });
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !statuses.empty(); }, std::chrono::seconds(30)));
    // Exactly one status: the join reports TimedOut without a Subscribed or ChannelError before
    // it.
    EXPECT_EQ(statuses, std::vector<ChannelStatus>{ChannelStatus::TimedOut});
    EXPECT_FALSE(accepted.empty()) << "the connection reached the silent server";
}
