// The practice server's table path against plain libpq on the same server and data in the same run:
// 1000-row pages of a 50 000-row patient table (as the initial load reads them) and inserts of 1000 rows
// in one request (as a batch write sends them). The plain side sends the very statements PostgresBackend
// builds, on one connection of the application role with the session's token set once, and reads every
// value; the difference is what the client adds: the transaction with the token and actor headers, the
// catalogue checks, the value conversions and the JSON rows. The server's own work (row policies,
// triggers, audit rows, notifications) is in both. Runs against a throw-away PostgreSQL cluster.
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include "backend/postgres/pg_table_sql.h"
#include "backend/postgres/postgres_backend.h"
#include "bench/app_bench_support.h"
#include "tests/app/backend/postgres_test_server.h"

namespace {

using bench::ensureApplication;
using bench::finish;
using bench::patientRow;

constexpr int kRows = 50'000;
constexpr int kPage = 1000;

// A database with one practice, a signed-in user of it, `rows` patients, and a plain connection of the
// application role with the user's token.
struct World {
    QString database;
    std::unique_ptr<PostgresBackend> user;
    std::unique_ptr<PostgresBackend> service;
    qint64 office = 0;
    PGconn* raw = nullptr;

    explicit World(int rows)
    {
        ensureApplication();
        lumrik::test::PostgresTestServer& server = lumrik::test::PostgresTestServer::instance();
        database = server.createDatabase();
        PostgresBackendOptions options;
        options.address = server.appAddress(database);
        options.serviceAddress = server.ownerAddress(database);
        options.autoRefreshToken = false;
        user = std::make_unique<PostgresBackend>(options);
        service = user->newServiceClient();
        office = finish(service->from(QStringLiteral("office")).insert(Row{{"name", "Praxis"}}).single())["id"].get<qint64>();
        const AuthUser account = finish(service->createUser(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
        finish(service->from(QStringLiteral("user_profile"))
                   .insert(Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", "bench@praxis.de"}})
                   .execute());
        const AuthSession session = finish(user->signInWithPassword(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
        for (int start = 0; start < rows; start += kPage) {
            Row batch = Row::array();
            for (int i = start; i < start + kPage && i < rows; ++i)
                batch.push_back(patientRow(i, office));
            finish(service->from(QStringLiteral("patient")).insert(std::move(batch)).execute());
        }
        // Statistics for the fresh rows now, or the server's own analyse lands in the middle of a run and
        // the plans change between repetitions.
        server.adminStatement(QStringLiteral("ANALYZE"), database);
        raw = PQconnectdb(options.address.conninfo.constData());
        const QByteArray token = session.accessToken.toUtf8();
        const char* values[] = {token.constData()};
        PQclear(PQexecParams(raw, "SELECT set_config('lumrik.access_token', $1, false)", 1, nullptr, values, nullptr, nullptr, 0));
    }
    ~World()
    {
        PQfinish(raw);
        service.reset();
        user.reset();
        lumrik::test::PostgresTestServer::instance().dropDatabase(database);
    }

    // Runs the planned statement on the plain connection and reads every value; the rows it answered.
    int runPlain(const PgStatement& statement) const
    {
        std::vector<const char*> values;
        for (const std::optional<QByteArray>& param : statement.params)
            values.push_back(param ? param->constData() : nullptr);
        PGresult* result = PQexecParams(raw, statement.sql.constData(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        std::int64_t sum = 0;
        const int rows = PQntuples(result);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < PQnfields(result); ++c)
                sum += PQgetlength(result, r, c);
        }
        benchmark::DoNotOptimize(sum);
        PQclear(result);
        return rows;
    }
};

World& selectWorld()
{
    static World world(kRows);
    return world;
}

TableRequest pageRequest(std::int64_t offset)
{
    TableRequest request;
    request.table = QStringLiteral("patient");
    request.order.push_back(Order{QStringLiteral("id"), true});
    request.range = std::make_pair(offset, offset + kPage - 1);
    return request;
}

void BM_PostgresBackendSelectPage(benchmark::State& state)
{
    World& world = selectWorld();
    std::int64_t offset = 0;
    for (auto _ : state) {
        const TableResult page = finish(world.user->execute(pageRequest(offset)));
        benchmark::DoNotOptimize(page.rows.data());
        offset = (offset + kPage) % kRows;
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_PostgresBackendSelectPage)->Unit(benchmark::kMillisecond);

void BM_PlainLibpqSelectPage(benchmark::State& state)
{
    World& world = selectWorld();
    std::int64_t offset = 0;
    for (auto _ : state) {
        const PgTablePlan plan = planTableRequest(*BackendCatalogue::standard(), pageRequest(offset));
        benchmark::DoNotOptimize(world.runPlain(plan.statements.front()));
        offset = (offset + kPage) % kRows;
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_PlainLibpqSelectPage)->Unit(benchmark::kMillisecond);

TableRequest insertRequest(qint64 office)
{
    TableRequest request;
    request.method = TableMethod::Insert;
    request.table = QStringLiteral("patient");
    request.body = Row::array();
    for (int i = 0; i < kPage; ++i)
        request.body.push_back(patientRow(i, office));
    request.returning = Returning::List;
    return request;
}

void BM_PostgresBackendInsert1000(benchmark::State& state)
{
    World world(0);
    const TableRequest request = insertRequest(world.office);
    for (auto _ : state) {
        const TableResult written = finish(world.user->execute(request));
        benchmark::DoNotOptimize(written.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_PostgresBackendInsert1000)->Unit(benchmark::kMillisecond);

void BM_PlainLibpqInsert1000(benchmark::State& state)
{
    World world(0);
    const PgTablePlan plan = planTableRequest(*BackendCatalogue::standard(), insertRequest(world.office));
    for (auto _ : state)
        benchmark::DoNotOptimize(world.runPlain(plan.statements.front()));
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_PlainLibpqInsert1000)->Unit(benchmark::kMillisecond);

} // namespace
