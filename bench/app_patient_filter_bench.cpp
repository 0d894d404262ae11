// The patient filter per keystroke over 10 000 generated patients, with the search index built once per
// list as the list screens keep it, beside a plain case-insensitive contains() over the same 10 000 display
// names in the same run. Counters (CPU time of this thread, so a busy machine does not distort them):
// milliseconds per keystroke of the filter, of the scan, their ratio, and for comparison the plain
// applyPatientFilter, which builds its index anew and copies the matching entries. The index build is a
// benchmark of its own.
#include <ctime>
#include <vector>

#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>

#include "app/data/services/patients/patient_search.h"
#include "bench/app_bench_support.h"

namespace {

constexpr int kPatients = 10'000;

std::vector<PatientWithDetails> generatedPatients()
{
    const QStringList firstNames{QStringLiteral("Anna"),  QStringLiteral("Jürgen"), QStringLiteral("Özlem"),
                                 QStringLiteral("Paul"),  QStringLiteral("Marie"),  QStringLiteral("Lukas"),
                                 QStringLiteral("Sören"), QStringLiteral("Fatma"),  QStringLiteral("José")};
    const QStringList lastNames{QStringLiteral("Müller"),  QStringLiteral("Schmidt"), QStringLiteral("Weiß"),
                                QStringLiteral("Özdemir"), QStringLiteral("Becker"),  QStringLiteral("Hoffmann"),
                                QStringLiteral("Schäfer"), QStringLiteral("Koch"),    QStringLiteral("Richter")};
    const QStringList streets{QStringLiteral("Hauptstraße"), QStringLiteral("Große Äcker"),
                              QStringLiteral("Am Mühlbach"), QStringLiteral("Lindenweg")};
    QRandomGenerator random(4711);
    std::vector<PatientWithDetails> patients;
    patients.reserve(kPatients);
    for (int i = 0; i < kPatients; ++i) {
        Patient patient;
        patient.id = i + 1;
        patient.officeId = 1;
        patient.firstName = firstNames[random.bounded(int(firstNames.size()))];
        patient.lastName = lastNames[random.bounded(int(lastNames.size()))] + QString::number(i % 97);
        patient.street = streets[random.bounded(int(streets.size()))];
        patient.houseNumber = QString::number(random.bounded(1, 200));
        patient.zip = QString::number(random.bounded(10000, 99999));
        patient.city = QStringLiteral("Berlin");
        patient.phoneNumber = QStringLiteral("0171 ") + QString::number(random.bounded(1000000, 9999999));
        patient.email = QStringLiteral("patient%1@example.de").arg(i);
        patient.birthDate = DateTime::local(random.bounded(1930, 2020), random.bounded(1, 13), random.bounded(1, 29));
        if (i % 10 == 0)
            patient.previousNames = QStringLiteral(R"([{"first_name":"%1","last_name":"Altname"}])").arg(patient.firstName);
        patients.push_back(PatientWithDetails{patient, std::nullopt, std::nullopt});
    }
    return patients;
}

// "M", "Mü", ..., "Müller Anna": what the search field holds after each keystroke.
QStringList keystrokes()
{
    const QString typed = QStringLiteral("Müller Anna");
    QStringList queries;
    for (qsizetype i = 1; i <= typed.size(); ++i)
        queries << typed.left(i);
    return queries;
}

using bench::cpuMilliseconds;

void BM_PatientFilterPerKeystroke(benchmark::State& state)
{
    const PatientSearchIndex index(generatedPatients());
    QStringList names;
    for (const PatientWithDetails& entry : index.patients())
        names << entry.patient.formattedName();
    const QStringList queries = keystrokes();
    const FakeClock clock(DateTime::local(2025, 6, 1, 12).microsecondsSinceEpoch());

    double filterMs = 0;
    double plainMs = 0;
    double scanMs = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& query : queries) {
            double start = cpuMilliseconds();
            benchmark::DoNotOptimize(index.matching(query, false, false, {}, clock));
            filterMs += cpuMilliseconds() - start;

            start = cpuMilliseconds();
            benchmark::DoNotOptimize(applyPatientFilter(index.patients(), query, false, false, {}, clock));
            plainMs += cpuMilliseconds() - start;

            start = cpuMilliseconds();
            int found = 0;
            for (const QString& name : names)
                found += name.contains(query, Qt::CaseInsensitive) ? 1 : 0;
            benchmark::DoNotOptimize(found);
            scanMs += cpuMilliseconds() - start;
            ++keys;
        }
    }
    state.counters["filter_ms_per_key"] = filterMs / double(keys);
    state.counters["scan_ms_per_key"] = scanMs / double(keys);
    state.counters["ratio"] = filterMs / scanMs;
    state.counters["plain_ms_per_key"] = plainMs / double(keys);
}
BENCHMARK(BM_PatientFilterPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_PatientSearchIndexBuild(benchmark::State& state)
{
    const std::vector<PatientWithDetails> patients = generatedPatients();
    for (auto _ : state) {
        PatientSearchIndex index(patients);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_PatientSearchIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
