// A full load of 50 000 appointments from the embedded backend into the encrypted local mirror (pages of
// 1000 rows: select, decrypt and parse row by row, one batch insert per page, then the prune pass over the
// local table), beside the floor it sits on in the same run: the batch insert of the same 50 000 parsed
// appointments through the data-access object, in the same pages of 1000. Target: the load within 3x.
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/entities/appointment.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"
#include "bench/app_sync_bench_backend.h"

namespace {

using bench::applyKey;
using bench::ensureApplication;
using bench::finish;

constexpr int kRows = 50'000;
constexpr int kPage = 1000;

// The backend with one practice, its signed-in user and 50 000 appointments; an empty encrypted local
// database; the entity service with the appointment table registered.
struct World {
    QTemporaryDir dir;
    std::shared_ptr<BackendClient> backend;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<AppointmentDao> appointments;
    std::shared_ptr<SyncStateServiceImpl> syncState;
    std::unique_ptr<UniversalEntityService> service;
    std::vector<Appointment> parsed; // the rows as the load parses them

    World()
    {
        ensureApplication();
        std::vector<Row> rows;
        backend = seededSyncBenchBackend(dir.path(), kRows, rows);
        parsed.reserve(rows.size());
        for (const Row& row : rows)
            parsed.push_back(Appointment::fromJson(row));

        Callback callback;
        callback.onConfigure = applyKey;
        db = finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("local.db"))).addCallback(callback).build());
        appointments = std::shared_ptr<AppointmentDao>(db, &db->appointmentDao());
        syncState = std::make_shared<SyncStateServiceImpl>(std::shared_ptr<SyncStateDao>(db, &db->syncStateDao()));
        service = std::make_unique<UniversalEntityService>(backend, syncState);
        service->registerEntity<Appointment>(std::make_shared<const EntityConfig<Appointment>>(
            QStringLiteral("appointment"), entityFromJson<Appointment>(), appointments));
    }

    void emptyMirror()
    {
        db->database()->execute(QStringLiteral("DELETE FROM appointment"));
        finish(syncState->clear());
    }

    qint64 localCount()
    {
        return std::get<qint64>(db->database()->select(QStringLiteral("SELECT count(*) FROM appointment")).front().at(0));
    }
};

World& world()
{
    static World instance;
    return instance;
}

void BM_FullLoadAppointments(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyMirror();
        state.ResumeTiming();
        if (!finish(w.service->initialLoadFromRemote<Appointment>()))
            state.SkipWithError("the load failed");
    }
    if (w.localCount() != kRows)
        state.SkipWithError("rows are missing locally");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FullLoadAppointments)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same parsed appointments stored in the same pages.
void BM_BatchInsertAppointments(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyMirror();
        std::vector<std::vector<Appointment>> pages;
        for (std::size_t start = 0; start < w.parsed.size(); start += kPage)
            pages.emplace_back(w.parsed.begin() + qsizetype(start), w.parsed.begin() + qsizetype(start + kPage));
        state.ResumeTiming();
        for (auto& page : pages)
            finish(w.appointments->insertAll(std::move(page)));
    }
    if (w.localCount() != kRows)
        state.SkipWithError("rows are missing locally");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BatchInsertAppointments)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
