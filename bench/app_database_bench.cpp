// The local mirror under bulk load: 10 000 patient rows stored with insertAll (one batch through the
// object-mapping runtime) beside the floor it sits on, a raw prepared-statement insert of the same values in
// one transaction; and the refresh of a live list of 10 000 patients after one insert.
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "app/data/database/app_database.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/database/skarn/insertion_adapter.h"
#include "app/data/entities/patient.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"

namespace {

using bench::applyKey;
using bench::ensureApplication;
using bench::finish;

// Sizes the sample list and the item counts, and is also the list length that the live query
// benchmark expects at the end.
constexpr int kRows = 10'000;

// Derives everything from i, so repeated runs and both insert benchmarks store identical values.
Patient samplePatient(int i)
{
    Patient p;
    // Ids run from 1 to 10 000 without duplicates. The raw benchmark uses an insert-or-replace
    // statement, where a repeated id would overwrite a row and leave the table short.
    p.id = i + 1;
    p.title = QStringLiteral("frau");
    p.gender = QStringLiteral("female");
    p.firstName = QStringLiteral("Erika %1").arg(i);
    p.lastName = QStringLiteral("Mustermann-Schmidt");
    p.officeId = 12;
    p.street = QStringLiteral("Hauptstraße");
    p.houseNumber = QString::number(i % 200);
    p.zip = QStringLiteral("10115");
    p.city = QStringLiteral("Berlin");
    p.phoneNumber = QStringLiteral("+49 30 %1").arg(1'000'000 + i);
    p.email = QStringLiteral("patient%1@example.de").arg(i);
    p.notes = QStringLiteral("Knie links, Schmerzen bei Belastung; Termine bevorzugt vormittags.");
    p.insuranceType = QStringLiteral("law");
    p.therapistId = i % 7;
    // Days stop at 28 so that the date exists in every month. For example, i = 100 gives 1990,
    // month 5, day 17.
    p.birthDate = DateTime::local(1950 + i % 60, 1 + i % 12, 1 + i % 28);
    p.doctor = QStringLiteral("Dr. med. Hans Müller");
    p.insuranceCompany = QStringLiteral("AOK Nordost");
    p.insuranceNumber = QStringLiteral("A%1").arg(100'000'000 + i);
    p.createdAt = DateTime::utc(2024, 3, 7, 8, 15);
    return p;
}

const std::vector<Patient>& samplePatients()
{
    // Built on the first call and kept until the program ends, so the benchmarks share one list
    // and the returned reference stays valid.
    static const std::vector<Patient> rows = [] {
        std::vector<Patient> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            out.push_back(samplePatient(i));
        return out;
    }();
    return rows;
}

// An encrypted database file in a temporary directory.
struct BenchDatabase {
    BenchDatabase()
    {
        ensureApplication();
        Callback callback;
        // The key step has to be registered before build(), since the builder takes the callback
        // along when it opens the database.
        callback.onConfigure = applyKey;
        const QString path = dir.filePath(QStringLiteral("bench.db"));
        db = finish(SkarnAppDatabase::databaseBuilder(path).addCallback(callback).build());
    }
    // Declared before db, so it is destroyed after it: this object lets go of the database before
    // the directory with its file is removed.
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
};

void BM_InsertAllPatients(benchmark::State& state)
{
    BenchDatabase bench;
    const std::vector<Patient>& rows = samplePatients();
    for (auto _ : state) {
        // Emptying the table and copying the list happen with the clock stopped. Without the
        // delete, each iteration after the first would meet rows that already have the same ids.
        state.PauseTiming();
        bench.db->database()->execute(QStringLiteral("DELETE FROM patient"));
        std::vector<Patient> page = rows; // callers hand their list over
        state.ResumeTiming();
        finish(bench.db->patientsDao().insertAll(std::move(page)));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertAllPatients)->Unit(benchmark::kMillisecond);

// Chooses the SQLite call by the position of the alternative in SqlValue: 0 null, 1 integer, 2
// double, 3 text. Reordering that variant breaks the mapping, and a further alternative would land
// in the default branch, where std::get<QString> throws. The index counts from 1, as SQLite
// parameters do.
void bindRaw(sqlite3_stmt* statement, int index, const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, std::get<qint64>(value));
        break;
    case 2:
        sqlite3_bind_double(statement, index, std::get<double>(value));
        break;
    default: {
        const QByteArray utf8 = std::get<QString>(value).toUtf8();
        // The UTF-8 buffer dies at the end of this branch, before the statement is stepped.
        // SQLITE_TRANSIENT makes SQLite take its own copy; the length is in bytes.
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// The floor: the same statement prepared once, the same values (computed beforehand) bound directly.
void BM_RawPreparedInsertPatients(benchmark::State& state)
{
    BenchDatabase bench;
    const TableMapping<Patient>& mapping = PatientDao::mapping();
    // Converting the patients up front leaves just binding and stepping in the timed part. Each
    // list must follow the order of mapping.columns, because value c is bound to parameter c + 1
    // of the statement built from those columns.
    std::vector<SqlArgs> values(kRows);
    for (int i = 0; i < kRows; ++i)
        mapping.write(samplePatients()[std::size_t(i)], values[std::size_t(i)]);
    // Uses the connection that the database has already opened, so the raw insert runs with the
    // same key and settings.
    sqlite3* handle = bench.db->database()->handle();
    const QByteArray sql = insertOrReplaceStatement(mapping.table, mapping.columns).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(handle, "DELETE FROM patient", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        // One transaction around all rows means one commit instead of 10 000. IMMEDIATE takes the
        // write lock here rather than at the first insert.
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Preparing is part of the measured time, but happens once per 10 000 rows.
        sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr);
        for (const SqlArgs& row : values) {
            for (std::size_t c = 0; c < row.size(); ++c)
                bindRaw(statement, int(c) + 1, row[c]);
            if (sqlite3_step(statement) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            // Makes the statement ready for the next row. A reset keeps the old bindings, so nulls
            // have to be bound explicitly, as bindRaw() does; a skipped null would repeat the
            // previous row's value.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawPreparedInsertPatients)->Unit(benchmark::kMillisecond);

// One insert into a table of 10 000 patients with a live list open: from the write until the new list
// (re-read and mapped) has been delivered.
void BM_LiveQueryRefreshAfterInsert(benchmark::State& state)
{
    BenchDatabase bench;
    PatientDao& patients = bench.db->patientsDao();
    // Fills the table before the listener is attached, so the first list delivered can already
    // hold all rows.
    finish(patients.insertAll(samplePatients()));
    // The listener captures both counters by reference. They are declared before the subscription
    // and therefore outlive it.
    std::size_t emissions = 0;
    std::size_t lastSize = 0;
    const Subscription subscription = patients.observeAll().listen([&](const std::vector<Patient>& list) {
        ++emissions;
        lastSize = list.size();
    });
    // Waits for the initial list, which would otherwise be mistaken for the refresh caused by the
    // first write.
    while (emissions == 0)
        QCoreApplication::processEvents();
    // Reuses the id of an existing patient, so the write changes that row and the table stays at
    // 10 000 rows. The check after the loop relies on this.
    Patient changed = samplePatients().front();
    for (auto _ : state) {
        // The number of deliveries grows with each round, so the text differs from the one stored
        // before and each write is a real change.
        changed.notes = QStringLiteral("Notiz %1").arg(emissions);
        // Read before the write, so that a list delivered while finish() is still running counts
        // too; read later, the loop below could wait for a delivery that has already come.
        const std::size_t before = emissions;
        finish(patients.insertOrUpdate(changed));
        while (emissions == before)
            QCoreApplication::processEvents();
    }
    if (lastSize != std::size_t(kRows))
        state.SkipWithError("the live list lost rows");
    // Counts the rows re-read for each refresh, not the single row written.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LiveQueryRefreshAfterInsert)->Unit(benchmark::kMillisecond);

} // namespace
