// The first load of a fresh device through the sync orchestrator: all 37 tables of a practice with 5 000
// patients and 50 000 appointments (and one row in every other table) from the embedded backend, and from a
// PostgreSQL practice server (a throw-away cluster), into the empty encrypted local mirror, with the row
// pre-count, the progress overlay and the built-in e-mail templates, as after the first sign-in. Reported
// as rows per second.
#include <memory>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
        for (const auto& entry : seeded.rowsByTable)
            rows += entry.second;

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
