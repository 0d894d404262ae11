// The first load of a fresh device through the sync orchestrator: all 37 tables of a practice with 5 000
// patients and 50 000 appointments (and one row in every other table) from the embedded backend, and from a
// PostgreSQL practice server (a throw-away cluster), into the empty encrypted local mirror, with the row
// pre-count, the progress overlay and the built-in e-mail templates, as after the first sign-in. Reported
// as rows per second. Beside it, the floor in the same run: the same rows, read from the backend once
// beforehand, inserted raw into the same empty local file (one prepared statement per table, the columns
// the local table has, one transaction per page of 1000), without parsing, decryption or entities.
#include <algorithm>
#include <map>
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
#include "app/data/database/database_provider.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/di/database_services.h"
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
        rows = 2; // the practice and the user's profile
        tables = {QStringLiteral("office"), QStringLiteral("user_profile")};
        for (const auto& entry : seeded.rowsByTable) {
            rows += entry.second;
            tables.push_back(entry.first);
        }

        Callback callback;
        callback.onConfigure = applyKey;
        db = finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("local.db"))).addCallback(callback).build());
        registerDatabaseServices(locator, db);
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

// Every row of the practice as the backend serves it, per table, in pages of 1000; read once (only when the
// floor runs, so that it does not weigh on the load's own peak memory).
struct BackendRows {
    std::vector<std::pair<QString, std::vector<std::vector<Row>>>> pages;
    qint64 count = 0;

    explicit BackendRows(Device& d)
    {
        for (const QString& table : d.tables) {
            std::vector<std::vector<Row>> tablePages;
            for (qint64 offset = 0;; offset += kPage) {
                std::vector<Row> page = QCoro::waitFor(
                    d.backend.admin->from(table).select().order(QStringLiteral("id")).range(offset, offset + kPage - 1).list());
                const auto size = page.size();
                count += qint64(size);
                if (size > 0)
                    tablePages.push_back(std::move(page));
                if (size < std::size_t(kPage))
                    break;
            }
            pages.emplace_back(table, std::move(tablePages));
        }
    }
};

// One value bound as SQLite keeps it: lists and maps as their JSON text.
void bindRaw(sqlite3_stmt* statement, int index, const Row& value)
{
    switch (value.type()) {
    case Row::value_t::null:
        sqlite3_bind_null(statement, index);
        break;
    case Row::value_t::boolean:
        sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
        break;
    case Row::value_t::number_integer:
    case Row::value_t::number_unsigned:
        sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
        break;
    case Row::value_t::number_float:
        sqlite3_bind_double(statement, index, value.get<double>());
        break;
    case Row::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        sqlite3_bind_text(statement, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::string text = value.dump();
        sqlite3_bind_text(statement, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The floor of the first load: the same rows inserted raw into the same empty local file.
void BM_RawInsertOfAPracticeRows(benchmark::State& state)
{
    Device& d = device();
    static BackendRows served(d);
    sqlite3* raw = d.db->database()->handle();
    qint64 inserted = 0;
    std::string missing; // tables without a local one
    for (auto _ : state) {
        state.PauseTiming();
        d.forget();
        state.ResumeTiming();
        inserted = 0;
        missing.clear();
        for (const auto& [table, pages] : served.pages) {
            // The columns of the first row that the local table has, in the row's order.
            std::vector<std::string> local;
            {
                sqlite3_stmt* info = nullptr;
                const std::string pragma = "PRAGMA table_info(\"" + table.toStdString() + "\")";
                sqlite3_prepare_v2(raw, pragma.c_str(), -1, &info, nullptr);
                while (sqlite3_step(info) == SQLITE_ROW)
                    local.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
                sqlite3_finalize(info);
            }
            if (local.empty())
                missing += table.toStdString() + ' ';
            if (local.empty() || pages.empty())
                continue;
            std::vector<std::string> columns;
            for (const auto& [key, value] : pages.front().front().items()) {
                if (std::find(local.begin(), local.end(), key) != local.end())
                    columns.push_back(key);
            }
            std::string sql = "INSERT OR REPLACE INTO \"" + table.toStdString() + "\" (";
            std::string values;
            for (const std::string& column : columns) {
                sql += (values.empty() ? "\"" : ", \"") + column + "\"";
                values += values.empty() ? "?" : ", ?";
            }
            sql += ") VALUES (" + values + ")";
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(raw));
                return;
            }
            for (const std::vector<Row>& page : pages) {
                sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
                for (const Row& row : page) {
                    int index = 1;
                    for (const std::string& column : columns) {
                        const auto found = row.find(column);
                        bindRaw(statement, index++, found != row.end() ? *found : Row());
                    }
                    sqlite3_step(statement);
                    sqlite3_reset(statement);
                    ++inserted;
                }
                sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            }
            sqlite3_finalize(statement);
        }
    }
    // The backend also serves the rows it starts with (the example treatments), which the load stores too.
    if (!missing.empty()) {
        static std::string error;
        error = "no local table: " + missing;
        state.SkipWithError(error.c_str());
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
