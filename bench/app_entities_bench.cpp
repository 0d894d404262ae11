// Patient rows as the sync layer handles them: 10 000 encrypted backend rows read into entities and written
// back (decrypt, reading rules, writing rules, encrypt), beside a plain JSON parse and dump of the same rows,
// which is the floor any row mapping sits on.
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/data/crypto/database_key_service.h"
#include "app/data/entities/patient.h"
#include "platform/values/row.h"

namespace {

constexpr int kRows = 10'000;

Patient samplePatient(int i)
{
    Patient p;
    p.id = 1000 + i;
    p.title = QStringLiteral("frau");
    p.gender = QStringLiteral("female");
    p.location = QStringLiteral("52.520008,13.404954");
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
    p.availability = QStringLiteral("Mo–Fr 8–12 Uhr");
    p.therapistId = i % 7;
    p.birthDate = DateTime::local(1950 + i % 60, 1 + i % 12, 1 + i % 28);
    p.doctor = QStringLiteral("Dr. med. Hans Müller");
    p.insuranceCompany = QStringLiteral("AOK Nordost");
    p.insuranceNumber = QStringLiteral("A%1").arg(100'000'000 + i);
    p.insurerId = 77;
    p.coPaymentExempt = i % 3 == 0;
    p.preferredTherapistGender = QStringLiteral("female");
    p.previousNames = QStringLiteral(R"([{"first_name":"Erika","last_name":"Muster","changed_at":"2023-06-01T09:30:00.000Z"}])");
    return p;
}

struct Rows {
    std::vector<Row> encrypted;
    std::vector<std::string> texts; // the same rows as received over the wire
    qint64 bytes = 0;
};

const Rows& rows()
{
    static const Rows built = [] {
        // Never read the user's key configuration: an empty private one gives the built-in key.
        static QTemporaryDir dir;
        DatabaseKeyService::setConfigFileForTesting(dir.filePath(QStringLiteral("lumrik.ini")));
        Rows r;
        for (int i = 0; i < kRows; ++i) {
            Row row = samplePatient(i).toJson();
            row["created_at"] = "2024-03-07T08:15:00.000Z";
            r.texts.push_back(row.dump());
            r.bytes += qint64(r.texts.back().size());
            r.encrypted.push_back(std::move(row));
        }
        return r;
    }();
    return built;
}

void BM_PatientFromJsonToJsonEncrypted(benchmark::State& state)
{
    const Rows& r = rows();
    for (auto _ : state) {
        for (const Row& row : r.encrypted)
            benchmark::DoNotOptimize(Patient::fromJson(row).toJson());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * r.bytes);
}
BENCHMARK(BM_PatientFromJsonToJsonEncrypted)->Unit(benchmark::kMillisecond);

void BM_PatientFromJsonToJsonPlainOutput(benchmark::State& state)
{
    const Rows& r = rows();
    for (auto _ : state) {
        for (const Row& row : r.encrypted)
            benchmark::DoNotOptimize(Patient::fromJson(row).toJson(false));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * r.bytes);
}
BENCHMARK(BM_PatientFromJsonToJsonPlainOutput)->Unit(benchmark::kMillisecond);

// Baseline: parse and dump the same encrypted rows as ordered JSON, without touching any value.
void BM_OrderedJsonParseDumpSameRows(benchmark::State& state)
{
    const Rows& r = rows();
    for (auto _ : state) {
        for (const std::string& text : r.texts)
            benchmark::DoNotOptimize(Row::parse(text).dump());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * r.bytes);
}
BENCHMARK(BM_OrderedJsonParseDumpSameRows)->Unit(benchmark::kMillisecond);

} // namespace
