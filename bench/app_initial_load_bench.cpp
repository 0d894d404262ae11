// The first load of a fresh device through the sync orchestrator: all 37 tables of a practice with 5 000
// patients and 50 000 appointments (and one row in every other table) from the embedded backend, and from a
// PostgreSQL practice server (a throw-away cluster), into the empty encrypted local mirror, with the row
// pre-count, the progress overlay and the built-in e-mail templates, as after the first sign-in. Reported
// as rows per second. Beside it, the floor in the same run: the rows a load stores, taken from the local
// tables once beforehand, inserted raw into the same empty local file (one prepared statement per table,
// one transaction per page of 1000), without the backend, parsing, decryption or entities.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/provider/database_provider.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/sync/connectivity_service_impl.h"
#include "app/data/services/sync/import_mode_service_impl.h"
#include "app/data/services/sync/subscription_service_service_impl.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/data/services/universal/universal_service_providers.h"
#include "app/ui/office/main/database_services.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"
#include "bench/app_initial_load_bench_backend.h"
#include "platform/reactive/stream_controller.h"
#include "tests/app/sync/practice_seed.h"

namespace {

using bench::applyKey;
using bench::ensureApplication;
using bench::finish;

constexpr int kPatients = 5000;
constexpr int kAppointments = 50'000;
constexpr int kPage = 1000;

class AlwaysOnline final : public ConnectivityProbe {
public:
    QCoro::Task<std::vector<ConnectivityResult>> checkConnectivity() override { co_return {ConnectivityResult::ethernet}; }
    Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override { return changes_.stream(); }

private:
    StreamController<std::vector<ConnectivityResult>> changes_;
};

// One device: the seeded backend, an empty encrypted local database and the sync stack registered as the
// start-up registers it.
struct Device {
    QTemporaryDir dir;
    PracticeBenchBackend backend;
    std::shared_ptr<AppDatabase> db;
    ServiceLocator locator;
    AppLifecycle lifecycle;
    std::unique_ptr<SubscriptionServiceServiceImpl> orchestrator;
    qint64 rows = 0;

    explicit Device(bool onServer = false)
    {
        ensureApplication();
        backend = onServer ? practicePostgresBenchBackend() : practiceBenchBackend(dir.path());
        const practice_seed::SeededPractice seeded =
            finish(practice_seed::seedFullPractice(*backend.admin, backend.officeId, kPatients, kAppointments));
        analyzeSeededBackend(backend);
        rows = 2; // the practice and the user's profile
        tables = {QStringLiteral("office"), QStringLiteral("user_profile")};
        for (const auto& entry : seeded.rowsByTable) {
            rows += entry.second;
            tables.push_back(entry.first);
        }

        Callback callback;
        callback.onConfigure = applyKey;
        db = finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("local.db"))).addCallback(callback).build());
        registerDatabaseServices(locator, db, Clock::system());
        locator.registerSingleton<BackendClient>(backend.user);
        locator.registerSingleton<SyncStateService>(std::make_shared<SyncStateServiceImpl>(locator.getShared<SyncStateDao>()));
        provideUniversalEntityService(locator);
        provideUniversalAssociationService(locator);
        provideUniversalOneToManyService(locator);
        locator.registerSingleton<OfficeService>(std::make_shared<OfficeServiceImpl>(
            OfficeServiceImpl::Dependencies{.client = backend.user,
                                            .officeDao = locator.getShared<OfficeDao>(),
                                            .userProfileDao = locator.getShared<UserProfileDao>(),
                                            .entities = locator.getShared<UniversalEntityService>()}));
        locator.registerSingleton<ImportModeService>(std::make_shared<ImportModeServiceImpl>(backend.user));
        locator.registerSingleton<ConnectivityService>(
            std::make_shared<ConnectivityServiceImpl>(std::make_shared<AlwaysOnline>(), Scheduler::system(), lifecycle));
        locator.registerSingleton<SyncProgressService>(std::make_shared<SyncProgressService>());
        orchestrator = std::make_unique<SubscriptionServiceServiceImpl>(
            SubscriptionServiceServiceImpl::Dependencies{
                .client = backend.user,
                .database = db,
                .syncState = locator.getShared<SyncStateService>(),
                .progress = locator.getShared<SyncProgressService>(),
                .importMode = locator.getShared<ImportModeService>(),
                .connectivity = locator.getShared<ConnectivityService>(),
                .office = locator.getShared<OfficeService>(),
                .entities = locator.getShared<UniversalEntityService>(),
                .links = locator.getShared<UniversalAssociationService>(),
                .children = locator.getShared<UniversalOneToManyService>(),
            },
            Clock::system(), Scheduler::system(), lifecycle);
    }

    // A fresh device: nothing mirrored, no sync state.
    void forget() { finish(db->clearAllTables()); }

    std::vector<QString> tables;
};

Device& device()
{
    static Device instance;
    return instance;
}

void BM_FirstLoadOfAPractice(benchmark::State& state)
{
    Device& d = device();
    for (auto _ : state) {
        state.PauseTiming();
        d.forget();
        state.ResumeTiming();
        finish(d.orchestrator->initialLoad());
    }
    state.SetItemsProcessed(state.iterations() * d.rows);
    state.counters["rows"] = double(d.rows);
}
BENCHMARK(BM_FirstLoadOfAPractice)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every row that a first load leaves in the local tables, per table in row order, as SQLite keeps it; taken
// once after one load (only when the floor runs, so that it does not weigh on the load's own peak memory).
struct LocalRows {
    struct Value {
        int type = SQLITE_NULL;
        sqlite3_int64 integer = 0;
        double real = 0;
        std::string bytes; // text or blob
    };
    struct Table {
        std::string insert; // INSERT OR REPLACE with every column of the table
        std::vector<std::vector<Value>> rows;
    };
    std::vector<Table> tables;

    explicit LocalRows(Device& d)
    {
        d.forget();
        finish(d.orchestrator->initialLoad());
        sqlite3* raw = d.db->database()->handle();
        for (const QString& name : d.tables) {
            const std::string quoted = '"' + name.toStdString() + '"';
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(raw, ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str(), -1, &select,
                                   nullptr)
                != SQLITE_OK)
                continue; // no local table of that name
            Table table;
            const int columns = sqlite3_column_count(select);
            std::string names;
            std::string marks;
            for (int c = 0; c < columns; ++c) {
                names += (c ? ", \"" : "\"") + std::string(sqlite3_column_name(select, c)) + '"';
                marks += c ? ", ?" : "?";
            }
            table.insert = "INSERT OR REPLACE INTO " + quoted + " (" + names + ") VALUES (" + marks + ")";
            while (sqlite3_step(select) == SQLITE_ROW) {
                std::vector<Value> row(static_cast<std::size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    Value& value = row[std::size_t(c)];
                    value.type = sqlite3_column_type(select, c);
                    if (value.type == SQLITE_INTEGER)
                        value.integer = sqlite3_column_int64(select, c);
                    else if (value.type == SQLITE_FLOAT)
                        value.real = sqlite3_column_double(select, c);
                    else if (value.type != SQLITE_NULL)
                        value.bytes.assign(static_cast<const char*>(sqlite3_column_blob(select, c)),
                                           std::size_t(sqlite3_column_bytes(select, c)));
                }
                table.rows.push_back(std::move(row));
            }
            sqlite3_finalize(select);
            tables.push_back(std::move(table));
        }
    }
};

void bindRaw(sqlite3_stmt* statement, int index, const LocalRows::Value& value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(statement, index, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(statement, index, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

// The floor of the first load: the rows it stores, inserted raw into the same empty local file with one
// prepared statement per table and one transaction per page of 1000.
void BM_RawInsertOfAPracticeRows(benchmark::State& state)
{
    Device& d = device();
    static LocalRows stored(d);
    sqlite3* raw = d.db->database()->handle();
    qint64 inserted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.forget();
        state.ResumeTiming();
        inserted = 0;
        for (const LocalRows::Table& table : stored.tables) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(raw, table.insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(raw));
                return;
            }
            for (std::size_t start = 0; start < table.rows.size(); start += kPage) {
                sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
                const std::size_t end = std::min(table.rows.size(), start + kPage);
                for (std::size_t r = start; r < end; ++r) {
                    int index = 1;
                    for (const LocalRows::Value& value : table.rows[r])
                        bindRaw(statement, index++, value);
                    // A row that does not go in would make the floor look lower than it is.
                    if (sqlite3_step(statement) != SQLITE_DONE) {
                        static std::string error;
                        error = sqlite3_errmsg(raw);
                        sqlite3_reset(statement);
                        sqlite3_finalize(statement);
                        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
                        state.SkipWithError(error.c_str());
                        return;
                    }
                    sqlite3_reset(statement);
                    ++inserted;
                }
                sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_finalize(statement);
        }
    }
    state.SetItemsProcessed(state.iterations() * inserted);
    state.counters["rows"] = double(inserted);
}
BENCHMARK(BM_RawInsertOfAPracticeRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstLoadOfAPracticeFromPostgres(benchmark::State& state)
{
    static Device d(true);
    for (auto _ : state) {
        state.PauseTiming();
        d.forget();
        state.ResumeTiming();
        finish(d.orchestrator->initialLoad());
    }
    state.SetItemsProcessed(state.iterations() * d.rows);
    state.counters["rows"] = double(d.rows);
}
BENCHMARK(BM_FirstLoadOfAPracticeFromPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
