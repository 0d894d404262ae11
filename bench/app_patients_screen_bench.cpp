// The patients tab over 10 000 patients, offscreen: one keystroke through PatientsViewModel::filterPatients
// with the table model's update, beside the kept index's own `matching` over the same list in the same run
// (the floor: what any keystroke has to do; the target is at most 1.5 times and below 16 ms); and painting one viewport of the patient table with 10 000
// rows beside the same table with 100 rows (the target is at most 1.2 times). Counters are milliseconds of
// this thread's CPU time, so a busy machine does not distort them.
#include <ctime>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/screens/patients/patients_view_model.h"
#include "app/ui/shared/theme/app_fonts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"

namespace {

constexpr int kPatients = 10'000;

using bench::cpuMilliseconds;

using bench::SilentToasts;

std::vector<Therapist> team()
{
    std::vector<Therapist> therapists;
    for (int i = 0; i < 3; ++i) {
        Therapist therapist;
        therapist.id = i + 1;
        therapist.firstName = QStringList{QStringLiteral("Tina"), QStringLiteral("Jan"), QStringLiteral("Eva")}[i];
        therapist.lastName = QStringLiteral("Kraft");
        therapist.color = i * 3;
        therapists.push_back(therapist);
    }
    return therapists;
}

std::vector<PatientWithDetails> generatedPatients(int count)
{
    const QStringList firstNames{QStringLiteral("Anna"),  QStringLiteral("Jürgen"), QStringLiteral("Özlem"),
                                 QStringLiteral("Paul"),  QStringLiteral("Marie"),  QStringLiteral("Lukas"),
                                 QStringLiteral("Sören"), QStringLiteral("Fatma"),  QStringLiteral("José")};
    const QStringList lastNames{QStringLiteral("Müller"),  QStringLiteral("Schmidt"), QStringLiteral("Weiß"),
                                QStringLiteral("Özdemir"), QStringLiteral("Becker"),  QStringLiteral("Hoffmann"),
                                QStringLiteral("Schäfer"), QStringLiteral("Koch"),    QStringLiteral("Richter")};
    const std::vector<Therapist> therapists = team();
    QRandomGenerator random(4711);
    std::vector<PatientWithDetails> patients;
    patients.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        Patient patient;
        patient.id = i + 1;
        patient.officeId = 1;
        patient.firstName = firstNames[random.bounded(int(firstNames.size()))];
        patient.lastName = lastNames[random.bounded(int(lastNames.size()))] + QString::number(i % 97);
        patient.street = QStringLiteral("Hauptstraße");
        patient.houseNumber = QString::number(random.bounded(1, 200));
        patient.zip = QString::number(random.bounded(10000, 99999));
        patient.city = QStringLiteral("Berlin");
        patient.phoneNumber = QStringLiteral("0171 ") + QString::number(random.bounded(1000000, 9999999));
        patient.birthDate = DateTime::local(random.bounded(1930, 2020), random.bounded(1, 13), random.bounded(1, 29));
        PatientWithDetails entry{patient, therapists[std::size_t(i % 3)], std::nullopt};
        entry.patient.therapistId = entry.therapist->id;
        patients.push_back(entry);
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

void BM_PatientsTabKeystroke(benchmark::State& state)
{
    bench::ensureApplication();
    const FakeClock clock(DateTime::local(2025, 6, 1, 12).microsecondsSinceEpoch());
    Subject<std::vector<PatientWithDetails>> patients;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<PatientSignature>> signatures;
    PatientsViewModel vm({.patients = patients,
                          .therapists = therapists,
                          .signatures = signatures,
                          .toasts = std::make_shared<SilentToasts>(),
                          .clock = &clock});
    PatientsTableModel model(PatientsTableModel::Kind::list, vm.state().filteredPatients, clock);
    QObject::connect(&vm, &ViewModelBase::changed, &model,
                     [&] { model.refresh(vm.state().filteredPatients, vm.state().patientsWithPendingProposals, true); });
    const std::vector<PatientWithDetails> list = generatedPatients(kPatients);
    therapists.add(team());
    patients.add(list);
    signatures.add({});
    QCoreApplication::processEvents();

    // The index the tab keeps, built once as the tab builds it when the list arrives.
    const PatientSearchIndex index(list);
    const QStringList queries = keystrokes();
    double screenMs = 0;
    double filterMs = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& query : queries) {
            double start = cpuMilliseconds();
            vm.filterPatients(query);
            benchmark::DoNotOptimize(model.rowCount());
            screenMs += cpuMilliseconds() - start;

            start = cpuMilliseconds();
            benchmark::DoNotOptimize(index.matching(query, false, false, {}, clock));
            filterMs += cpuMilliseconds() - start;
            ++keys;
        }
        // Back to the whole list, as clearing the search box does (not measured).
        vm.filterPatients(QString());
    }
    state.counters["tab_ms_per_key"] = screenMs / double(keys);
    state.counters["matching_ms_per_key"] = filterMs / double(keys);
    state.counters["ratio"] = screenMs / filterMs;
}
BENCHMARK(BM_PatientsTabKeystroke)->Unit(benchmark::kMillisecond);

// One viewport of the patient table painted, for `rows` patients.
double paintViewportMs(int rows, int repeats)
{
    const FakeClock clock(DateTime::local(2025, 6, 1, 12).microsecondsSinceEpoch());
    const std::vector<PatientWithDetails> patients = generatedPatients(rows);
    PatientsTableModel model(PatientsTableModel::Kind::list, patients, clock);
    model.refresh(patients, {}, true);
    TableBody body(&model, {.row = {.textColor = ThemeHelpers::onPrimary()}, .bottomPadding = 8});
    body.setColumns(patientTableColumns(model, &body));
    body.resize(1280, 800);
    body.show();
    QCoreApplication::processEvents();
    QImage image(body.size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    for (int i = 0; i < repeats; ++i) {
        image.fill(Qt::transparent);
        const double start = cpuMilliseconds();
        body.viewport()->render(&image);
        total += cpuMilliseconds() - start;
    }
    return total / repeats;
}

void BM_PatientsTablePaintViewport(benchmark::State& state)
{
    bench::ensureApplication();
    registerAppFonts(bundledFontsDir());
    double manyMs = 0;
    double fewMs = 0;
    int runs = 0;
    for (auto _ : state) {
        manyMs += paintViewportMs(kPatients, 10);
        fewMs += paintViewportMs(100, 10);
        ++runs;
    }
    state.counters["paint_10000_ms"] = manyMs / runs;
    state.counters["paint_100_ms"] = fewMs / runs;
    state.counters["ratio"] = manyMs / fewMs;
}
BENCHMARK(BM_PatientsTablePaintViewport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
