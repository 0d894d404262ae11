// The embedded backend's table path against plain SQLite on the same data in the same run: 1000-row pages
// of a 50 000-row patient table (as the initial load reads them), and inserts of 1000 rows in one request
// (as a batch write sends them). The raw SQLite side prepares one statement and reads or binds every column;
// the difference is what the backend adds: catalogue checks, row policy, JSON rows, foreign-key checks,
// audit rows and change events.
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "backend/local_backend.h"
#include "bench/app_bench_support.h"

namespace {

using bench::ensureApplication;
using bench::patientRow;

constexpr int kRows = 50'000;
constexpr int kPage = 1000;

const char* const rawColumns[] = {"office_id", "first_name", "last_name", "street", "house_number", "zip", "city",
                                  "phone_number", "email", "insurance_type", "insurer_id", "co_payment_exempt",
                                  "birthday_greetings_enabled"};

// A backend file with one practice, a signed-in user of it, and `rows` patients.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<LocalBackend> user;
    std::unique_ptr<LocalBackend> service;
    qint64 office = 0;
    sqlite3* raw = nullptr;

    explicit World(int rows)
    {
        ensureApplication();
        LocalBackendOptions options;
        options.databasePath = dir.filePath(QStringLiteral("backend.db"));
        options.auth.passwordHashIterations = 1000;
        options.autoRefreshToken = false;
        user = std::make_unique<LocalBackend>(options);
        user->controls().setRequestLogLimit(0); // as in the load benchmarks: the test log would keep every body
        service = user->newServiceClient();
        office = QCoro::waitFor(service->from(QStringLiteral("office")).insert(Row{{"name", "Praxis"}}).single())["id"].get<qint64>();
        const AuthUser account = user->createUser(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort"));
        QCoro::waitFor(service->from(QStringLiteral("user_profile"))
                           .insert(Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", "bench@praxis.de"}})
                           .execute());
        QCoro::waitFor(user->signInWithPassword(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
        for (int start = 0; start < rows; start += kPage) {
            Row batch = Row::array();
            for (int i = start; i < start + kPage && i < rows; ++i)
                batch.push_back(patientRow(i, office));
            QCoro::waitFor(service->from(QStringLiteral("patient")).insert(std::move(batch)).execute());
        }
        // A second connection on the same file for the raw statements.
        sqlite3_open_v2(options.databasePath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~World() { sqlite3_close(raw); }
};

World& selectWorld()
{
    static World world(kRows);
    return world;
}

void BM_LocalBackendSelectPage(benchmark::State& state)
{
    World& world = selectWorld();
    std::int64_t offset = 0;
    for (auto _ : state) {
        const TableResult page = QCoro::waitFor(world.user->from(QStringLiteral("patient"))
                                                    .select()
                                                    .order(QStringLiteral("id"))
                                                    .range(offset, offset + kPage - 1)
                                                    .execute());
        benchmark::DoNotOptimize(page.rows.data());
        offset = (offset + kPage) % kRows;
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_LocalBackendSelectPage)->Unit(benchmark::kMillisecond);

void BM_RawSqliteSelectPage(benchmark::State& state)
{
    World& world = selectWorld();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(world.raw, "SELECT * FROM \"patient\" WHERE \"office_id\" IN (?) ORDER BY \"id\" LIMIT ? OFFSET ?",
                       -1, &statement, nullptr);
    std::int64_t offset = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, world.office);
        sqlite3_bind_int64(statement, 2, kPage);
        sqlite3_bind_int64(statement, 3, offset);
        std::int64_t sum = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    sum += sqlite3_column_bytes(statement, c);
                else
                    sum += sqlite3_column_int64(statement, c);
            }
        }
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(sum);
        offset = (offset + kPage) % kRows;
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_RawSqliteSelectPage)->Unit(benchmark::kMillisecond);

void BM_LocalBackendInsert1000(benchmark::State& state)
{
    World world(0);
    Row batch = Row::array();
    for (int i = 0; i < kPage; ++i)
        batch.push_back(patientRow(i, world.office));
    for (auto _ : state) {
        // The request owns its body, as a caller that built it hands it over; the copy is not the backend's.
        state.PauseTiming();
        Row body = batch;
        state.ResumeTiming();
        const std::vector<Row> written =
            QCoro::waitFor(world.user->from(QStringLiteral("patient")).insert(std::move(body)).list());
        benchmark::DoNotOptimize(written.data());
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_LocalBackendInsert1000)->Unit(benchmark::kMillisecond);

// One prepared statement, one transaction per batch. With `auditRows`, each row is followed by the change
// row the backend keeps for it: the same columns, its new values as a JSON text of {"column":{"new":..}}.
void rawInsert(benchmark::State& state, bool auditRows)
{
    World world(0);
    std::string sql = "INSERT INTO \"patient\" (";
    std::string values;
    for (const char* column : rawColumns) {
        sql += std::string(values.empty() ? "\"" : ", \"") + column + "\"";
        values += values.empty() ? "?" : ", ?";
    }
    sql += ") VALUES (" + values + ")";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(world.raw, sql.c_str(), -1, &statement, nullptr);
    sqlite3_stmt* audit = nullptr;
    sqlite3_prepare_v2(world.raw,
                       "INSERT INTO \"audit_log\" (\"office_id\", \"table_name\", \"record_id\", \"operation\", "
                       "\"changes\", \"created_at\") VALUES (?, 'patient', ?, 'insert', ?, ?)",
                       -1, &audit, nullptr);
    std::vector<Row> rows;
    for (int i = 0; i < kPage; ++i)
        rows.push_back(patientRow(i, world.office));
    std::string changes;
    for (auto _ : state) {
        sqlite3_exec(world.raw, "BEGIN", nullptr, nullptr, nullptr);
        for (const Row& row : rows) {
            int index = 1;
            changes = "{";
            for (const char* column : rawColumns) {
                const Row& value = row[column];
                if (value.is_string()) {
                    const std::string& text = value.get_ref<const std::string&>();
                    sqlite3_bind_text(statement, index++, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
                } else if (value.is_boolean()) {
                    sqlite3_bind_int64(statement, index++, value.get<bool>() ? 1 : 0);
                } else {
                    sqlite3_bind_int64(statement, index++, value.get<std::int64_t>());
                }
                if (auditRows && !value.is_null())
                    changes.append(changes.size() > 1 ? ",\"" : "\"").append(column).append("\":{\"new\":")
                        .append(value.dump()).append("}");
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(world.raw));
            sqlite3_reset(statement);
            if (!auditRows)
                continue;
            changes += '}';
            sqlite3_bind_int64(audit, 1, world.office);
            sqlite3_bind_int64(audit, 2, sqlite3_last_insert_rowid(world.raw));
            sqlite3_bind_text(audit, 3, changes.c_str(), int(changes.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(audit, 4, 1'700'000'000'000'000);
            if (sqlite3_step(audit) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(world.raw));
            sqlite3_reset(audit);
        }
        sqlite3_exec(world.raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(audit);
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_RawSqliteInsert1000(benchmark::State& state)
{
    rawInsert(state, false);
}
BENCHMARK(BM_RawSqliteInsert1000)->Unit(benchmark::kMillisecond);

// The same, with the change rows that every audited write stores beside its rows.
void BM_RawSqliteInsert1000WithAuditRows(benchmark::State& state)
{
    rawInsert(state, true);
}
BENCHMARK(BM_RawSqliteInsert1000WithAuditRows)->Unit(benchmark::kMillisecond);

} // namespace
