// A practice server in real use: set up from the README's commands over TCP with scram-sha-256 and a
// password file, its first practice and people made from the command line, devices that stay signed in
// without a keyring and notice when the server is gone and back.
#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <libpq-fe.h>

#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/keyring_fallback_store.h"
#include "app/ui/shared/main/tracking_service.h"
#include "backend/postgres/pg_setup_command.h"
#include "platform/secure/secure_store.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;
using namespace backend_test;
using lumrik::test::PostgresTestServer;

namespace {

// One command line of the program, as a user types it; `typed` is what goes to standard input.
struct CommandRun {
    int exitCode = -1;
    QString out;
    QString errors;
};

CommandRun runCommand(const QStringList& arguments, const QString& typed = {})
{
    CommandRun run;
    QString input = typed;
    QTextStream in(&input, QIODevice::ReadOnly);
    QTextStream out(&run.out);
    QTextStream errors(&run.errors);
    run.exitCode = arguments.first() == u"--setup-server" ? runServerSetupCommand(arguments, out, errors)
                                                          : runPracticeAccountCommand(arguments, in, out, errors);
    out.flush();
    errors.flush();
    return run;
}

// A statement's rows as the cluster's superuser sees them, over the socket.
std::vector<QStringList> superuserRows(const QString& database, const QString& sql)
{
    PgServerAddress address = PostgresTestServer::instance().ownerAddress(database);
    PGconn* connection = PQconnectdb(address.conninfo.constData());
    std::vector<QStringList> rows;
    PGresult* result = PQexec(connection, sql.toUtf8().constData());
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQresultErrorMessage(result);
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result); ++c)
            row << QString::fromUtf8(PQgetvalue(result, r, c));
        rows.push_back(row);
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
}

// A fresh database as the README makes it: an owner role with a password in the password file, the
// database created for it, and the application role's password in a file of mode 600.
struct ReadmeServer {
    PostgresTestServer& server = PostgresTestServer::instance();
    QString database = server.createEmptyDatabase();
    QString owner = database + u"_admin"_s;
    QString appRole = database + u"_app"_s;
    QString appPassword = u"long-random-password-"_s + database;
    QTemporaryDir folder;
    QString appPasswordFile = folder.filePath(u"app-password"_s);

    explicit ReadmeServer(const QString& ownerAttributes = u"SUPERUSER"_s)
    {
        server.adminStatement(u"CREATE ROLE %1 LOGIN %2 PASSWORD 'owner-secret'"_s.arg(owner, ownerAttributes));
        server.adminStatement(u"ALTER DATABASE %1 OWNER TO %2"_s.arg(database, owner));
        server.addPassword(database, owner, u"owner-secret"_s);
        server.addPassword(database, appRole, appPassword);
        QFile file(appPasswordFile);
        file.open(QIODevice::WriteOnly);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write((appPassword + u'\n').toUtf8());
    }
    ~ReadmeServer()
    {
        server.dropDatabase(database);
        server.adminStatement(u"DROP ROLE IF EXISTS %1"_s.arg(appRole));
        server.adminStatement(u"DROP ROLE IF EXISTS %1"_s.arg(owner));
    }

    QString ownerUrl() const { return u"postgresql://%1@127.0.0.1:%2/%3"_s.arg(owner).arg(server.port()).arg(database); }
    CommandRun setUp() const
    {
        return runCommand({u"--setup-server"_s, ownerUrl(), u"--app-role"_s, appRole, u"--app-password-file"_s, appPasswordFile});
    }
    std::unique_ptr<PostgresBackend> device() const
    {
        PostgresBackendOptions options;
        options.address = PgServerAddress{server.tcpConninfo(database, appRole), {}};
        options.autoRefreshToken = false;
        return std::make_unique<PostgresBackend>(std::move(options));
    }
    std::vector<QStringList> rows(const QString& sql) const { return superuserRows(database, sql); }
};

template<class T>
T awaitReal(QCoro::Task<T> task)
{
    QCoro::Task<Outcome<T>> ended = outcomeOf(std::move(task));
    if (!lumrik::test::runUntil([&] { return ended.isReady(); }, std::chrono::seconds(120)))
        throw StateError(u"the request never finished"_s);
    return QCoro::waitFor(std::move(ended)).take();
}

} // namespace

namespace {

// The README from the set-up on: the practice and its people from the command line, a second set-up that
// changes nothing, two devices that sign in, and a device whose listening ends with its sign-out.
void walkTheReadme(ReadmeServer& readme)
{
    const CommandRun setUp = readme.setUp();
    ASSERT_EQ(setUp.exitCode, 0) << setUp.errors.toStdString();
    EXPECT_TRUE(setUp.out.contains(u"Praxisserver eingerichtet"_s)) << setUp.out.toStdString();
    // Sign-ins derive the key on every attempt: fast in tests.
    readme.server.adminStatement(u"UPDATE lumrik_private.settings SET password_iterations = 1000"_s, readme.database);

    const CommandRun practice = runCommand({u"--create-practice"_s, readme.ownerUrl(), u"--name"_s, u"Praxis am See"_s,
                                            u"--admin"_s, u"Chefin@Praxis-am-See.de"_s},
                                           u"geheim-Chefin-1\ngeheim-Chefin-1\n"_s);
    ASSERT_EQ(practice.exitCode, 0) << practice.errors.toStdString();
    EXPECT_TRUE(practice.out.contains(u"Praxis \"Praxis am See\" angelegt"_s)) << practice.out.toStdString();
    EXPECT_FALSE(practice.out.contains(u"geheim"_s)) << "the password is never shown";
    const CommandRun therapist = runCommand({u"--add-user"_s, readme.ownerUrl(), u"--email"_s, u"tom@praxis-am-see.de"_s,
                                             u"--role"_s, u"therapist"_s},
                                            u"geheim-Tom-22\ngeheim-Tom-22\n"_s);
    ASSERT_EQ(therapist.exitCode, 0) << therapist.errors.toStdString();

    const struct {
        const char* name;
        QStringList arguments;
        QString typed;
        int exitCode;
        QString says;
    } refused[] = {
        {"a second practice for an address with an account",
         {u"--create-practice"_s, readme.ownerUrl(), u"--name"_s, u"Zweitpraxis"_s, u"--admin"_s, u"chefin@praxis-am-see.de"_s},
         u"anderes-pw-1\nanderes-pw-1\n"_s, 1, u"gibt es schon ein Konto"_s},
        {"a second account for an address",
         {u"--add-user"_s, readme.ownerUrl(), u"--email"_s, u"tom@praxis-am-see.de"_s, u"--role"_s, u"admin"_s},
         u"anderes-pw-1\nanderes-pw-1\n"_s, 1, u"gibt es schon ein Konto"_s},
        {"an account that joins no practice", {u"--add-user"_s, readme.ownerUrl(), u"--email"_s, u"gast@praxis-am-see.de"_s},
         u"gast-pw-123\ngast-pw-123\n"_s, 1, u"Keine Praxis hat gast@praxis-am-see.de eingeladen"_s},
        {"two different passwords", {u"--add-user"_s, readme.ownerUrl(), u"--email"_s, u"eva@praxis-am-see.de"_s, u"--role"_s, u"receptionist"_s},
         u"eva-pw-1234\neva-pw-4321\n"_s, 2, u"stimmen nicht überein"_s},
        {"an unknown role", {u"--add-user"_s, readme.ownerUrl(), u"--email"_s, u"eva@praxis-am-see.de"_s, u"--role"_s, u"chef"_s},
         u"eva-pw-1234\neva-pw-1234\n"_s, 2, u"Unbekannte Rolle"_s},
        {"a password in the address",
         {u"--add-user"_s, u"postgresql://x:geheim@127.0.0.1/lumrik"_s, u"--email"_s, u"eva@praxis-am-see.de"_s, u"--role"_s, u"admin"_s},
         {}, 2, u"gehört nicht in die Adresse"_s},
    };
    for (const auto& attempt : refused) {
        SCOPED_TRACE(attempt.name);
        const CommandRun run = runCommand(attempt.arguments, attempt.typed);
        EXPECT_EQ(run.exitCode, attempt.exitCode);
        EXPECT_TRUE(run.errors.contains(attempt.says)) << run.errors.toStdString();
    }
    EXPECT_EQ(readme.rows(u"SELECT count(*) FROM public.office"_s), (std::vector<QStringList>{{u"1"_s}}));
    const std::vector<QStringList> people{{u"chefin@praxis-am-see.de"_s, u"admin"_s}, {u"tom@praxis-am-see.de"_s, u"therapist"_s}};
    EXPECT_EQ(readme.rows(u"SELECT email, role FROM public.user_profile ORDER BY email"_s), people);

    // Set up again: the schema, the practice and its people stay as they are.
    const auto roleBefore = readme.rows(u"SELECT rolcanlogin, rolsuper, rolinherit, rolconfig FROM pg_roles WHERE rolname = '%1'"_s.arg(readme.appRole));
    const CommandRun again = readme.setUp();
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_EQ(readme.rows(u"SELECT rolcanlogin, rolsuper, rolinherit, rolconfig FROM pg_roles WHERE rolname = '%1'"_s.arg(readme.appRole)),
              roleBefore);
    EXPECT_EQ(readme.rows(u"SELECT email, role FROM public.user_profile ORDER BY email"_s), people);

    // Two devices, each with the application role's password from the password file, over TCP.
    const std::unique_ptr<PostgresBackend> first = readme.device();
    const std::unique_ptr<PostgresBackend> second = readme.device();
    const AuthSession chefin = awaitReal(first->signInWithPassword(u"chefin@praxis-am-see.de"_s, u"geheim-Chefin-1"_s));
    const AuthSession tom = awaitReal(second->signInWithPassword(u"tom@praxis-am-see.de"_s, u"geheim-Tom-22"_s));
    EXPECT_EQ(chefin.user.appMetadata, tom.user.appMetadata) << "both in the one practice";
    const std::vector<Row> offices = awaitReal(second->from(u"office"_s).select(u"name"_s).list());
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(offices[0]["name"], "Praxis am See");

    // Listening and its end at the sign-out run in the owner's functions, which look at and end connections.
    bool joined = false;
    std::optional<ChannelStatus> ended;
    const std::shared_ptr<RealtimeChannel> channel = first->channel(u"public:room"_s);
    channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt, [](const ChangeEvent&) {});
    QString why;
    channel->subscribe([&](ChannelStatus status, const std::optional<QString>& error) {
        if (status == ChannelStatus::Subscribed)
            joined = true;
        else
            ended = status;
        why = error.value_or(QString());
    });
    ASSERT_TRUE(lumrik::test::runUntil([&] { return joined || ended; }));
    ASSERT_TRUE(joined) << why.toStdString();
    const QString listeners = u"SELECT count(*) FROM lumrik_private.listeners WHERE session_id IS NOT NULL"_s;
    EXPECT_EQ(readme.rows(listeners), (std::vector<QStringList>{{u"1"_s}}));
    awaitReal(first->signOut(SignOutScope::Local));
    ASSERT_TRUE(lumrik::test::runUntil([&] { return ended.has_value(); })) << "the signed-out device still listens";
    EXPECT_EQ(readme.rows(listeners), (std::vector<QStringList>{{u"0"_s}}));
    awaitReal(first->removeChannel(channel));
}

} // namespace

TEST(PostgresReadme, AnOwnerSetsUpTheServerMakesThePracticeAndItsPeopleAndBothSignIn)
{
    {
        SCOPED_TRACE("a superuser");
        ReadmeServer readme;
        walkTheReadme(readme);
    }
    {
        SCOPED_TRACE("the database's owner with CREATEROLE");
        ReadmeServer readme(u"CREATEROLE"_s);
        // The first set-up names what only a superuser can do; a superuser runs exactly that once.
        const CommandRun refused = readme.setUp();
        ASSERT_EQ(refused.exitCode, 1);
        const QString statements = refused.errors.section(u"): "_s, 1).trimmed();
        ASSERT_TRUE(statements.startsWith(u"REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend"_s))
            << refused.errors.toStdString();
        EXPECT_TRUE(statements.contains(u"TO %1;"_s.arg(readme.owner))) << statements.toStdString();
        EXPECT_TRUE(superuserRows(u"postgres"_s, u"SELECT rolname FROM pg_roles WHERE rolname = '%1'"_s.arg(readme.appRole)).empty());
        readme.server.adminStatement(statements, readme.database);
        walkTheReadme(readme);
    }
}

TEST(PostgresReadme, ASetUpThatFailsLeavesNoRoleBehind)
{
    const struct {
        const char* name;
        QString ownerAttributes;
        QString prepare; // as the cluster's superuser, in the database
        QString says;
    } cases[] = {
        {"an owner that may not create roles", u"NOSUPERUSER"_s, {}, u"CREATEROLE"_s},
        {"an owner that may create roles, on a database no superuser prepared", u"CREATEROLE"_s, {},
         u"GRANT SELECT ON pg_catalog.pg_stat_activity"_s},
        {"a server function that could read a temporary table", u"SUPERUSER"_s,
         u"CREATE FUNCTION public.helper() RETURNS integer LANGUAGE sql SECURITY DEFINER AS 'SELECT 1'"_s, u"helper()"_s},
    };
    for (const auto& attempt : cases) {
        SCOPED_TRACE(attempt.name);
        ReadmeServer readme(attempt.ownerAttributes);
        if (!attempt.prepare.isEmpty())
            readme.server.adminStatement(attempt.prepare, readme.database);
        const CommandRun run = readme.setUp();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(attempt.says)) << run.errors.toStdString();
        EXPECT_TRUE(superuserRows(u"postgres"_s, u"SELECT rolname FROM pg_roles WHERE rolname = '%1'"_s.arg(readme.appRole)).empty());
    }
}

TEST(PostgresDevices, WithoutAKeyringARestartedDeviceIsStillSignedInAndTheTokenIsNoText)
{
    ConformanceWorld world{BackendKind::Postgres};
    QTemporaryDir dataFolder;
    auto noKeyring = std::make_shared<InMemorySecureStore>();
    noKeyring->failReadsWith = u"The name org.freedesktop.secrets was not provided by any .service files"_s;
    noKeyring->failWritesWith = noKeyring->failReadsWith;
    noKeyring->failRemovesWith = noKeyring->failReadsWith;
    const auto crypto = std::make_shared<const FileCrypto>(FileCrypto::fromHex(QString(64, u'a')));
    auto options = [&] {
        PostgresBackendOptions o;
        o.address = PostgresTestServer::instance().appAddress(world.database());
        o.autoRefreshToken = false;
        o.sessionStore = std::make_shared<KeyringFallbackStore>(noKeyring, dataFolder.filePath(u"secrets"_s), crypto);
        return o;
    };
    QString refreshToken;
    {
        PostgresBackend device(options());
        refreshToken = world.await(device.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s)).refreshToken;
        world.settle();
    }
    const QStringList files = QDir(dataFolder.filePath(u"secrets"_s)).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(dataFolder.filePath(u"secrets"_s)).filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(refreshToken.toUtf8()));

    PostgresBackend restarted(options());
    ASSERT_TRUE(lumrik::test::runUntil([&] { return restarted.currentSession().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(restarted.currentSession()->user.id, world.userA.id);
}

TEST(PostgresDevices, UsageEventsLeaveNoRowSecurityErrorInTheServerLog)
{
    ConformanceWorld world{BackendKind::Postgres};
    const qsizetype logBefore = PostgresTestServer::instance().serverLog().size();
    std::shared_ptr<BackendClient> starting = world.newClient(); // a device at start, before its sign-in
    TrackingService tracking(starting, u"1.0.50"_s);
    tracking.track(u"app_opened"_s);
    world.await(starting->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    tracking.track(u"app_resumed"_s);
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.rowsOf(u"tracking_event"_s).size() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(world.rowsOf(u"tracking_event"_s)[0]["event"], "app_resumed");
    const QString log = PostgresTestServer::instance().serverLog().mid(logBefore);
    EXPECT_FALSE(log.contains(u"row-level security"_s)) << log.toStdString();
}

TEST(PostgresDevices, RegistrationAndMailedConfirmationsTellTheUserWhoMakesAccounts)
{
    ConformanceWorld world{BackendKind::Postgres};
    std::unique_ptr<BackendClient> device = world.newClient();
    const struct {
        const char* name;
        std::function<std::optional<BackendError>()> attempt;
    } refused[] = {
        {"registering", [&] { return world.errorOf(device->signUp(u"neu@praxis-a.de"_s, u"Geheim-123"_s, {})); }},
        {"a new confirmation mail", [&] { return world.errorOf(device->resend(u"neu@praxis-a.de"_s, {})); }},
        {"a password mail", [&] { return world.errorOf(device->resetPasswordForEmail(u"anna@praxis-a.de"_s, {})); }},
    };
    for (const auto& request : refused) {
        SCOPED_TRACE(request.name);
        const std::optional<BackendError> error = request.attempt();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s);
    }
}

TEST(PostgresDevices, AStoppedServerIsReportedUnreachableAndItsReturnAnswered)
{
    ConformanceWorld world{BackendKind::Postgres};
    auto* device = dynamic_cast<PostgresBackend*>(&world.a);
    ASSERT_NE(device, nullptr);
    std::vector<bool> seen;
    Subscription listening = device->reachabilityChanges()->listen([&](bool reachable) { seen.push_back(reachable); });
    world.await(device->from(u"room"_s).select().list());
    world.settle();
    EXPECT_TRUE(seen.empty()) << "reachable from the start: nothing to tell";

    PostgresTestServer::instance().stop();
    const std::optional<BackendError> refused
        = world.errorOf(device->from(u"room"_s).insert(Row{{"name", "Raum"}, {"office_id", world.officeA}}).execute());
    // Known at once to whoever tells the user about the refusal.
    const bool unreachableAtRefusal = device->serverUnreachable();
    PostgresTestServer::instance().start();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(unreachableAtRefusal);
    EXPECT_TRUE(refused->code.startsWith(u"08"_s)) << refused->code.toStdString();
    world.settle();
    EXPECT_EQ(seen, (std::vector<bool>{false}));

    ASSERT_TRUE(lumrik::test::runUntil([&] { return !world.errorOf(device->from(u"room"_s).select().execute()); },
                                       std::chrono::seconds(60)));
    world.settle();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(device->serverUnreachable());
    EXPECT_TRUE(world.rowsOf(u"room"_s).empty()) << "the refused write stored nothing";
}

TEST(PostgresDevices, ADeviceHearsTheOtherDeviceAgainAfterANewSignInOrANewToken)
{
    ConformanceWorld world{BackendKind::Postgres};
    auto signIn = [&](BackendClient& device) {
        world.await(device.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    };
    // A sign-out ends the session's listening connection on the server: the channel ends and the device
    // joins anew (its table services load what changed meanwhile). A new token keeps the channel.
    const struct {
        const char* name;
        std::function<void(BackendClient& device)> change;
        bool endsTheChannel;
    } changes[] = {
        {"signed out and in again after a pause",
         [&](BackendClient& device) {
             world.await(device.signOut(SignOutScope::Local));
             world.settle();
             signIn(device);
         },
         true},
        {"signed out and at once in again",
         [&](BackendClient& device) {
             world.await(device.signOut(SignOutScope::Local));
             signIn(device);
         },
         true},
        {"a new token", [&](BackendClient& device) { world.await(device.refreshSession()); }, false},
    };
    int number = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        std::unique_ptr<BackendClient> device = world.newClient();
        signIn(*device);
        // As the table services do: a channel that ends is replaced by a new one.
        std::vector<QString> heard;
        std::shared_ptr<RealtimeChannel> channel;
        int joins = 0;
        int ends = 0;
        bool done = false;
        std::function<void()> listen = [&] {
            channel = device->channel(u"public:room"_s);
            channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt,
                                       [&](const ChangeEvent& e) { heard.push_back(rowString(e.newRow["name"])); });
            channel->subscribe([&, joined = channel](ChannelStatus status, const std::optional<QString>&) {
                if (joined != channel || done)
                    return;
                if (status == ChannelStatus::Subscribed) {
                    ++joins;
                    return;
                }
                ++ends;
                QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
                    if (!done)
                        listen();
                }, Qt::QueuedConnection);
            });
        };
        listen();
        ASSERT_TRUE(lumrik::test::runUntil([&] { return joins == 1; }));
        world.settle();
        const QString before = u"Vorher %1"_s.arg(++number);
        world.insert(world.a, u"room"_s, Row{{"name", before.toStdString()}, {"office_id", world.officeA}});
        world.settle();
        ASSERT_EQ(heard, std::vector<QString>{before});

        change.change(*device);
        if (change.endsTheChannel) {
            ASSERT_TRUE(lumrik::test::runUntil([&] { return ends == 1 && joins == 2; })) << "the device never joined again";
        }
        world.settle();
        EXPECT_EQ(ends, change.endsTheChannel ? 1 : 0);
        const QString after = u"Nachher %1"_s.arg(number);
        world.insert(world.a, u"room"_s, Row{{"name", after.toStdString()}, {"office_id", world.officeA}});
        world.settle();
        EXPECT_EQ(heard, (std::vector<QString>{before, after})) << "the device heard nothing after the change";
        done = true;
        world.await(device->removeChannel(channel));
        world.settle();
    }
}

TEST(PostgresDevices, AChangeStoredWhileADeviceListensAgainForANewTokenReachesIt)
{
    ConformanceWorld world{BackendKind::Postgres};
    std::unique_ptr<BackendClient> device = world.newClient();
    world.await(device->signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    std::vector<QString> heard;
    bool joined = false;
    std::shared_ptr<RealtimeChannel> channel = device->channel(u"public:room"_s);
    channel->onPostgresChanges(ChangeEventFilter::All, u"room"_s, std::nullopt,
                               [&](const ChangeEvent& e) { heard.push_back(rowString(e.newRow["name"])); });
    channel->subscribe([&](ChannelStatus status, const std::optional<QString>&) { joined = status == ChannelStatus::Subscribed; });
    ASSERT_TRUE(lumrik::test::runUntil([&] { return joined; }));
    world.settle();

    // The owner holds the account's membership lock, so the device's new listen waits inside its
    // transaction while the other device stores a row.
    const PgServerAddress owner = PostgresTestServer::instance().ownerAddress(world.database());
    PGconn* holder = PQconnectdb(owner.conninfo.constData());
    auto run = [&](const QString& sql) {
        PGresult* result = PQexec(holder, sql.toUtf8().constData());
        EXPECT_NE(PQresultStatus(result), PGRES_FATAL_ERROR) << PQresultErrorMessage(result);
        const QString first = PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
        PQclear(result);
        return first;
    };
    run(u"BEGIN"_s);
    run(u"SELECT pg_advisory_xact_lock(lumrik_private.membership_lock_key('%1'))"_s.arg(world.userA.id));
    world.await(device->refreshSession());
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        return run(u"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"_s) == u"1"_s;
    })) << "the device never listened again";
    world.insert(world.a, u"room"_s, Row{{"name", "Dazwischen"}, {"office_id", world.officeA}});
    run(u"COMMIT"_s);
    PQfinish(holder);
    world.settle();
    EXPECT_EQ(heard, std::vector<QString>{u"Dazwischen"_s});
    EXPECT_TRUE(joined);
    world.await(device->removeChannel(channel));
}
