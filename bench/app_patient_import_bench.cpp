// A patient list of 10 000 rows and 12 columns, each beside a raw floor in the same run; the counter
// "ratio" is the import side's time over the floor's (target: at most 2):
// - reading the CSV into a table (decode, delimiter guess, libcsv, trimming, padding) beside decoding the
//   same bytes with QString::fromUtf8 and splitting them into lines and fields with QStringView::split;
// - reading the same list as an XLSX workbook (shared strings, numbers, date-styled serials) into a table
//   beside inflating its parts with libzip and walking every XML token of them, nothing kept;
// - the whole import into an empty practice on the embedded backend (read, build, duplicate check,
//   inserts of 100, local mirror, reload) beside inserting the same rows, as the service sends them,
//   through the backend client in batches of 100.
#include <chrono>
#include <memory>
#include <vector>

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include "app/data/database/app_database.h"
#include "app/data/crypto/database_key_service.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/provider/database_provider.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/entities/patient.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"
#include "bench/app_initial_load_bench_backend.h"
#include "tests/app/patients/import/zip_test_archive.h"

namespace {

using bench::ensureApplication;
using bench::finish;
using Seconds = std::chrono::duration<double>;

constexpr int kRows = 10'000;

QByteArray patientListCsv()
{
    QByteArray csv = "Anrede,Vorname,Nachname,Geburtsdatum,Straße,Hausnummer,PLZ,Ort,Telefon,E-Mail,Krankenkasse,Bemerkung\n";
    for (int i = 0; i < kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        csv += QByteArray(i % 2 ? "Herr," : "Frau,") + "Vorname " + n + ",Müller-Lüdenscheidt," + QByteArray::number(1 + i % 28)
               + "." + QByteArray::number(1 + i % 12) + "." + QByteArray::number(1940 + i % 70) + ",Hauptstraße,"
               + QByteArray::number(1 + i % 200) + "a,12345,Köln,0221 " + n + ",patient" + n
               + "@example.de,AOK Rheinland/Hamburg," + (i % 10 ? "Knie links" : "\"Knie links, \"\"Übungen\"\"\"")
               + "\n";
    }
    return csv;
}

const QByteArray& csvBytes()
{
    static const QByteArray bytes = patientListCsv();
    return bytes;
}

// The floor of reading: decode and split, nothing else.
qsizetype splitIntoFields(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    qsizetype fields = 0;
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> cells = line.split(u',');
        fields += cells.size();
        benchmark::DoNotOptimize(cells.data());
    }
    return fields;
}

template<class F>
Seconds timed(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::steady_clock::now() - start;
}

void reportRatio(benchmark::State& state, Seconds ours, Seconds floor)
{
    state.counters["floor_ms"] = floor.count() * 1000 / double(state.iterations());
    state.counters["ratio"] = ours.count() / floor.count();
}

// Reads the list's bytes under the file name into a table, beside the floor's work on the same bytes.
template<class Floor>
void readBesideFloor(benchmark::State& state, const QByteArray& bytes, const QString& fileName, Floor floorWork)
{
    Seconds ours{0};
    Seconds floor{0};
    for (auto _ : state) {
        ours += timed([&] {
            const std::optional<PatientImportTable> table = PatientImportService::parseBytes(bytes, fileName);
            if (!table || table->rows.size() != kRows || table->rows.back().size() != 12)
                state.SkipWithError("the list did not read");
        });
        state.PauseTiming();
        floor += timed([&] { benchmark::DoNotOptimize(floorWork(bytes)); });
        state.ResumeTiming();
    }
    reportRatio(state, ours, floor);
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_PatientImportReadCsv(benchmark::State& state)
{
    readBesideFloor(state, csvBytes(), QStringLiteral("liste.csv"), splitIntoFields);
}
BENCHMARK(BM_PatientImportReadCsv)->Unit(benchmark::kMillisecond);

// The list as a spreadsheet program writes it: texts in the shared strings, house numbers and postal
// codes as numbers, birth dates as serials under a date style.
QByteArray patientListXlsx()
{
    const char* const headers[] = {"Anrede", "Vorname", "Nachname", "Geburtsdatum", "Straße", "Hausnummer",
                                   "PLZ", "Ort", "Telefon", "E-Mail", "Krankenkasse", "Bemerkung"};
    QByteArray strings;
    int stringCount = 0;
    auto shared = [&](const QByteArray& text) {
        strings += "<si><t>" + text + "</t></si>";
        return QByteArray::number(stringCount++);
    };
    auto cell = [](char column, const QByteArray& row, const QByteArray& attributes, const QByteArray& value) {
        return "<c r=\"" + QByteArray(1, column) + row + "\"" + attributes + "><v>" + value + "</v></c>";
    };
    QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)";
    for (int column = 0; column < 12; ++column)
        sheet += cell(char('A' + column), "1", " t=\"s\"", shared(headers[column]));
    sheet += "</row>";
    const QByteArray herr = shared("Herr"), frau = shared("Frau"), lastName = shared("Müller-Lüdenscheidt"),
                     street = shared("Hauptstraße"), city = shared("Köln"), insurer = shared("AOK Rheinland/Hamburg"),
                     knee = shared("Knie links");
    for (int i = 0; i < kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray r = QByteArray::number(i + 2);
        sheet += "<row r=\"" + r + "\">" + cell('A', r, " t=\"s\"", i % 2 ? herr : frau)
                 + cell('B', r, " t=\"s\"", shared("Vorname " + n)) + cell('C', r, " t=\"s\"", lastName)
                 + cell('D', r, " s=\"1\"", QByteArray::number(14'000 + i % 25'000)) + cell('E', r, " t=\"s\"", street)
                 + cell('F', r, "", QByteArray::number(1 + i % 200)) + cell('G', r, "", "12345")
                 + cell('H', r, " t=\"s\"", city) + cell('I', r, " t=\"s\"", shared("0221 " + n))
                 + cell('J', r, " t=\"s\"", shared("patient" + n + "@example.de"))
                 + cell('K', r, " t=\"s\"", insurer) + cell('L', r, " t=\"s\"", knee) + "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return patient_import_test::zipArchive({
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
        {QStringLiteral("xl/sharedStrings.xml"), "<sst>" + strings + "</sst>"},
        {QStringLiteral("xl/styles.xml"), R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
    });
}

const QByteArray& xlsxBytes()
{
    static const QByteArray bytes = patientListXlsx();
    return bytes;
}

// The floor of reading a workbook: inflate each part with libzip and walk its XML tokens.
qint64 inflateAndTokenize(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    qint64 tokens = 0;
    for (const char* name : {"xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        zip_file_t* file = zip_fopen(archive, name, 0);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QXmlStreamReader xml;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t read = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
            if (read <= 0)
                break;
            xml.addData(decoder.decode(QByteArrayView(chunk).first(qsizetype(read))));
            while (xml.readNext() != QXmlStreamReader::Invalid)
                ++tokens;
        }
        zip_fclose(file);
    }
    zip_close(archive);
    zip_error_fini(&error);
    return tokens;
}

void BM_PatientImportReadXlsx(benchmark::State& state)
{
    readBesideFloor(state, xlsxBytes(), QStringLiteral("liste.xlsx"), inflateAndTokenize);
}
BENCHMARK(BM_PatientImportReadXlsx)->Unit(benchmark::kMillisecond);

// The embedded backend with one practice and its signed-in user, an empty encrypted local database, and
// the entity service with the patient table registered.
struct ImportWorld {
    QTemporaryDir dir;
    PracticeBenchBackend backend;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<SyncStateServiceImpl> syncState;
    std::shared_ptr<UniversalEntityService> entities;
    std::unique_ptr<PatientImportService> service;
    std::vector<Row> payload; // the rows as the service sends them

    ImportWorld()
    {
        ensureApplication();
        // Never read the user's key configuration: an empty private one gives the built-in key.
        DatabaseKeyService::setConfigFileForTesting(dir.filePath(QStringLiteral("lumrik.ini")));
        backend = practiceBenchBackend(dir.path());
        // Configured as the application opens its database (key, WAL journal, busy time-out).
        Callback callback;
        callback.onConfigure = [](SqliteConnection& connection) {
            return configureDatabaseConnection(connection, bench::kDatabaseKey);
        };
        db = finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("local.db"))).addCallback(callback).build());
        syncState = std::make_shared<SyncStateServiceImpl>(std::shared_ptr<SyncStateDao>(db, &db->syncStateDao()));
        entities = std::make_shared<UniversalEntityService>(backend.user, syncState);
        entities->registerEntity<Patient>(std::make_shared<const EntityConfig<Patient>>(
            QStringLiteral("patient"), entityFromJson<Patient>(), std::shared_ptr<PatientDao>(db, &db->patientsDao())));
        service = std::make_unique<PatientImportService>(entities, backend.user);

        const PatientImportBuildResult built = buildFromCsv();
        for (const Patient& patient : built.patients) {
            Row row = patient.toJson();
            row.erase("id");
            payload.push_back(std::move(row));
        }
    }

    PatientImportBuildResult buildFromCsv() const
    {
        const std::optional<PatientImportTable> table = PatientImportService::parseBytes(csvBytes(), QStringLiteral("liste.csv"));
        const PatientImportHeaderMapping byHeader = PatientImportService::heuristicMapping(table->headers);
        PatientImportColumnMapping mapping;
        for (int i = 0; i < table->headers.size(); ++i)
            mapping[i] = byHeader.value(table->headers[i]);
        return service->buildPatients(mapping, backend.officeId, *table);
    }

    // No patients on the backend nor in the mirror, no sync state.
    void emptyPractice()
    {
        finish(backend.admin->from(QStringLiteral("patient")).deleteRows().eq(QStringLiteral("office_id"), backend.officeId).execute());
        db->database()->execute(QStringLiteral("DELETE FROM patient"));
        finish(syncState->clear());
    }

    qint64 remotePatients()
    {
        return qint64(finish(backend.admin->from(QStringLiteral("patient")).select(QStringLiteral("id")).list()).size());
    }
};

ImportWorld& importWorld()
{
    static ImportWorld instance;
    return instance;
}

void BM_PatientImportWholeList(benchmark::State& state)
{
    ImportWorld& w = importWorld();
    Seconds ours{0};
    Seconds floor{0};
    for (auto _ : state) {
        state.PauseTiming();
        w.emptyPractice();
        state.ResumeTiming();
        ours += timed([&] {
            const PatientImportResult result = finish(w.service->importPatients(w.buildFromCsv()));
            if (result.imported != kRows)
                state.SkipWithError("patients are missing");
        });
        state.PauseTiming();
        w.emptyPractice();
        floor += timed([&] {
            for (std::size_t start = 0; start < w.payload.size(); start += PatientImportService::kBatchSize) {
                Row batch = Row::array();
                for (std::size_t i = start; i < std::min(w.payload.size(), start + PatientImportService::kBatchSize); ++i)
                    batch.push_back(w.payload[i]);
                benchmark::DoNotOptimize(finish(w.backend.user->from(QStringLiteral("patient")).insert(std::move(batch)).select().list()));
            }
        });
        if (w.remotePatients() != kRows)
            state.SkipWithError("the floor lost rows");
        state.ResumeTiming();
    }
    reportRatio(state, ours, floor);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PatientImportWholeList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
