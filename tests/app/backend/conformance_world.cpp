/*
 * Builds the two-practice world on one of three backends, so the same test body can run against
 * each: an in-process LocalBackend, a PostgresBackend on its own database, or a ServerBackend that
 * reaches a PracticeServer over loopback, with a PostgresBackend as its engine. The first client
 * is made before everything else, and the service client and `b` follow from it, the engine or the
 * server. Helpers branch on isPostgres(), which also covers the server kind, and on
 * throughServer() where devices need extra care. Teardown is explicit, because the clients,
 * server, engine and database depend on each other.
 */
#include "tests/app/backend/conformance_world.h"

#include <libpq-fe.h>

#include "backend/access_functions.h"
#include "tests/app/backend/backend_world.h"
#include "server/server_command.h"
#include "server/server_tls.h"
#include "tests/app/backend/postgres_test_server.h"

using namespace Qt::StringLiterals;

namespace backend_test {

std::string backendKindName(const ::testing::TestParamInfo<BackendKind>& info)
{
    return info.param == BackendKind::Local ? "local" : info.param == BackendKind::Postgres ? "postgres" : "server";
}

namespace {

// One certificate for every practice server of the test process: making a key costs time, not safety here.
const ServerCertificate& testCertificate()
{
    // Built on the first call and then shared, so a run that never starts a practice server makes
    // no key.
    static const ServerCertificate certificate = makeSelfSignedCertificate(u"localhost"_s);
    return certificate;
}

} // namespace

// Runs inside the constructor's initialiser list and fills database_, engine_ and server_ on the
// way. These must be declared before first_, or their own initialisation would come afterwards and
// undo what was stored here.
std::unique_ptr<BackendClient> ConformanceWorld::firstClient(BackendKind kind, const PracticeServerLimits& limits)
{
    if (kind == BackendKind::Local)
        return std::make_unique<LocalBackend>(optionsFor(clock, scheduler));
    lumrik::test::PostgresTestServer& server = lumrik::test::PostgresTestServer::instance();
    database_ = server.createDatabase();
    PostgresBackendOptions options;
    options.address = server.appAddress(database_);
    options.serviceAddress = server.ownerAddress(database_);
    options.autoRefreshToken = false;
    // For this kind engine_ stays null, which is how postgres() knows that the first client is
    // itself the PostgresBackend.
    if (kind == BackendKind::Postgres)
        return std::make_unique<PostgresBackend>(std::move(options));
    // The server's own limits on every statement, as lumrik-server sets them.
    options.address.conninfo = limitedConninfo(options.address.conninfo, 15'000, 5'000);
    engine_ = std::make_unique<PostgresBackend>(std::move(options));
    PracticeServerOptions serverOptions;
    // A raw pointer: the world owns the engine and must keep it alive longer than the server.
    serverOptions.engine = engine_.get();
    serverOptions.tls = serverTlsConfiguration(testCertificate());
    // The callback captures this world, so the world must stay at its address while the server can
    // still log.
    serverOptions.log = [this](const QString& line) { serverLog.push_back(line); };
    serverOptions.limits = limits;
    server_ = std::make_unique<PracticeServer>(std::move(serverOptions));
    // Port 0 lets the system pick a free port, so worlds do not collide; newServerDevice() asks
    // the server which one it got.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw StateError(u"the practice server does not listen: "_s + server_->errorString());
    return newServerDevice();
}

std::unique_ptr<ServerBackend> ConformanceWorld::newServerDevice(const std::function<void(ServerBackendOptions&)>& configure)
{
    ServerBackendOptions options;
    options.address = QUrl(u"lumrik-server://127.0.0.1:%1"_s.arg(server_->port()));
    options.autoRefreshToken = false;
    // Called after the defaults are set, so a test can override any of them, the address included.
    // An empty function is skipped.
    if (configure)
        configure(options);
    return std::make_unique<ServerBackend>(std::move(options));
}

// first_ has to be initialised before `a`, service and `b`, since local() and postgres() read it
// or the engine made along with it. Both branches of each conditional are converted to the base
// pointer because the concrete client types differ.
ConformanceWorld::ConformanceWorld(BackendKind kind, PracticeServerLimits limits)
    : kind(kind), first_(firstClient(kind, limits)), a(*first_),
      service(isPostgres() ? std::unique_ptr<BackendClient>(postgres()->newServiceClient())
                           : std::unique_ptr<BackendClient>(local()->newServiceClient())),
      b(throughServer() ? std::unique_ptr<BackendClient>(newServerDevice())
        : isPostgres()  ? std::unique_ptr<BackendClient>(postgres()->newClient())
                        : std::unique_ptr<BackendClient>(local()->newClient()))
{
    // The server stamps rows with its own clock; the services a world runs read the fake one, so it starts
    // at the server's time.
    if (isPostgres())
        clock.setMicros(Clock::system().nowMicros());
    officeA = insert(*service, u"office"_s, Row{{"name", "Praxis A"}})["id"].get<qint64>();
    officeB = insert(*service, u"office"_s, Row{{"name", "Praxis B"}})["id"].get<qint64>();
    userA = createUser(u"anna@praxis-a.de"_s, u"geheim-A-123"_s);
    userB = createUser(u"bernd@praxis-b.de"_s, u"geheim-B-456"_s);
    insert(*service, u"user_profile"_s, profile(userA, officeA));
    insert(*service, u"user_profile"_s, profile(userB, officeB));
    await(a.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
    await(b->signInWithPassword(u"bernd@praxis-b.de"_s, u"geheim-B-456"_s));
    settle();
}

// A local world needs only the normal member destruction. The other kinds are taken down by hand,
// from the clients inwards to the database.
ConformanceWorld::~ConformanceWorld()
{
    if (!isPostgres())
        return;
    extraClients_.clear();
    b.reset();
    service.reset();
    // From here on the reference `a` dangles, so nothing below may use it.
    first_.reset();
    // Lets the work queued by the closing clients run while the server and engine still exist.
    lumrik::test::drainEvents();
    if (server_) {
        // The server goes before the engine because it holds a plain pointer to it.
        server_.reset();
        lumrik::test::drainEvents();
        engine_.reset();
        lumrik::test::drainEvents();
    }
    // Last, because PostgreSQL by default refuses to drop a database that still has connections.
    lumrik::test::PostgresTestServer::instance().dropDatabase(database_);
}

// The cast is unchecked and valid only for the local kind; callers test isPostgres() first.
LocalBackend* ConformanceWorld::local() const
{
    return static_cast<LocalBackend*>(first_.get());
}

// Returns the engine behind the server if there is one, otherwise the first client. Like local(),
// it must not be called for the wrong kind.
PostgresBackend* ConformanceWorld::postgres() const
{
    return engine_ ? engine_.get() : static_cast<PostgresBackend*>(first_.get());
}

// Brings pending traffic to rest so that a test can check what has or has not arrived. The order
// follows the data: device requests go in, the database's realtime messages are waited for, then
// the server's messages come out to the devices.
void ConformanceWorld::settle()
{
    // Through the server: what the devices sent (subscriptions among it) has reached it first.
    const auto roundTrips = [this] {
        await(static_cast<ServerBackend&>(a).roundTrip());
        await(static_cast<ServerBackend&>(*b).roundTrip());
    };
    if (throughServer())
        roundTrips();
    // Through the first client: it waits for every client of the server, also those a test has ended.
    if (isPostgres())
        await(postgres()->realtimeSettled());
    lumrik::test::drainEvents();
    if (!throughServer())
        return;
    // The server has sent what its channels heard; a round trip per device receives it, and devices a test
    // made itself get theirs on the same loopback within moments.
    roundTrips();
    // The condition never holds, so the wait ends only at its 30 ms limit.
    lumrik::test::runUntil([] { return false; }, std::chrono::milliseconds(30));
    lumrik::test::drainEvents();
}

// The caller owns the client and should destroy it before the world, whose server, engine or first
// client it was made from.
std::unique_ptr<BackendClient> ConformanceWorld::newClient()
{
    if (throughServer())
        return newServerDevice();
    std::unique_ptr<BackendClient> client = isPostgres() ? std::unique_ptr<BackendClient>(postgres()->newClient())
                                                         : std::unique_ptr<BackendClient>(local()->newClient());
    return client;
}

AuthUser ConformanceWorld::createUser(const QString& email, const QString& password)
{
    if (!isPostgres())
        return local()->createUser(email, password);
    // The cast holds for the server kind too, since service is then made by the engine and not by
    // a device.
    return await(static_cast<PostgresBackend&>(*service).createUser(email, password));
}

std::vector<OutboxMail> ConformanceWorld::outbox()
{
    if (!isPostgres())
        return local()->outbox();
    return await(static_cast<PostgresBackend&>(*service).outbox());
}

// With a server in between, the function is registered on the engine and not on the device
// clients.
void ConformanceWorld::registerDatabaseFunction(const QString& name, DatabaseFunction function)
{
    if (isPostgres())
        postgres()->registerDatabaseFunction(name, std::move(function));
    else
        local()->registerDatabaseFunction(name, std::move(function));
}

void ConformanceWorld::markTestPractice(qint64 office)
{
    if (!isPostgres()) {
        local()->controls().markTestPractice(office);
        return;
    }
    // The server has no controls; the same set-up runs as a function of the service client (the owner).
    const QString name = u"test_mark_test_practice"_s;
    postgres()->registerDatabaseFunction(name, [](FunctionContext& context, const Row& params) {
        setUpTestPractice(context, params["office_id"].get<qint64>());
        // The set-up has nothing to report, so the call answers with an empty row.
        return Row();
    });
    await(service->rpc(name, Row{{"office_id", office}}));
}

// Expires the sessions of all users at once. The local branch moves the clock by 3600 × 1,000,000
// = 3,600,000,000 microseconds, one hour, which needs the 64-bit literal. That also ages
// everything else timed by this clock, whereas the SQL branch touches sessions alone.
void ConformanceWorld::expireAccessTokens()
{
    // The embedded backend reads the fake clock; the server its own, so its sessions are moved instead.
    if (isPostgres())
        ownerStatement(u"UPDATE lumrik_private.sessions SET access_expires_at = now() - interval '1 second'"_s);
    else
        clock.advanceMicros(3600LL * 1'000'000);
}

// Works like expireAccessTokens(): locally the same one-hour jump also ages access tokens, while
// the SQL changes only the signed objects.
void ConformanceWorld::expireSignedUrls()
{
    if (isPostgres())
        ownerStatement(u"UPDATE lumrik_private.signed_objects SET expires_at = now() - interval '1 second'"_s);
    else
        clock.advanceMicros(3600LL * 1'000'000);
}

// Runs on a short-lived owner connection of its own, outside the backend's clients. Without an
// explicit transaction the statement commits by itself, so other connections see the change once
// this returns.
void ConformanceWorld::ownerStatement(const QString& sql)
{
    const PgServerAddress address = lumrik::test::PostgresTestServer::instance().ownerAddress(database_);
    PGconn* connection = PQconnectdb(address.conninfo.constData());
    PGresult* result = PQexec(connection, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    // Copied before PQclear, which frees the result together with its message text.
    const QString error = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
    PQfinish(connection);
    // Statements that return rows end with PGRES_TUPLES_OK, others with PGRES_COMMAND_OK. A failed
    // connection also throws here, because libpq reports a null result as a fatal error.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StateError(u"\"%1\" failed: %2"_s.arg(sql, error));
}

Row ConformanceWorld::profile(const AuthUser& user, qint64 office)
{
    return BackendWorld::profile(user, office);
}

// The client passed in decides whose rights the insert runs under; the constructor seeds through
// service. The returned row carries generated values such as the id.
Row ConformanceWorld::insert(BackendClient& client, const QString& table, Row row)
{
    return await(client.from(table).insert(std::move(row)).single());
}

std::vector<Row> ConformanceWorld::rowsOf(const QString& table)
{
    return await(service->from(table).select().list());
}

} // namespace backend_test
