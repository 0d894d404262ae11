// The prescription list's join over 5 000 prescriptions, 50 000 appointments, 10 000 treatment links and
// 200 treatments, as the shared list runs it on every change, beside one raw pass that groups the same
// appointments and links by prescription id into hash maps in the same run. Counters (CPU time of this
// thread): milliseconds of each and their ratio.
#include <vector>

#include <QHash>
#include <benchmark/benchmark.h>

#include "app/data/entities/prescription_with_details.h"
#include "bench/app_bench_support.h"

namespace {

// Builds four lists of rows once, then in each iteration times a join over them and a plain hash
// grouping of two of them. The rows come from loop indexes alone, so every run works on the same
// data, and the inputs are const while both passes read them. The CPU clock is read around each
// pass and the differences go into two totals, which become the counters after the loop. The
// benchmark's own time spans both passes, so the join's cost is found only in its counter.
constexpr int kPrescriptions = 5'000;
constexpr int kAppointments = 50'000;
constexpr int kLinks = 10'000;
constexpr int kTreatments = 200;

struct JoinInputs {
    std::vector<Prescription> prescriptions;
    std::vector<Appointment> appointments;
    std::vector<PrescriptionTreatment> links;
    std::vector<Treatment> treatments;
};

JoinInputs generatedInputs()
{
    JoinInputs inputs;
    for (int i = 0; i < kPrescriptions; ++i) {
        Prescription prescription;
        prescription.id = i + 1;
        prescription.officeId = 1;
        prescription.patientId = i % 1500 + 1;
        prescription.diagnosis = QStringLiteral("Lumbago");
        inputs.prescriptions.push_back(prescription);
    }
    // 5,000 is a multiple of 10, so the skipped indexes fall on the same prescriptions in every
    // round: ids 10, 20 and so on get no appointment, and the other 4,500 get ten each. Indexes 9
    // and 5,009 would both have given id 10.
    for (int i = 0; i < kAppointments; ++i) {
        Appointment appointment;
        appointment.id = i + 1;
        appointment.officeId = 1;
        appointment.patientId = i % 1500 + 1;
        appointment.therapistId = i % 12 + 1;
        // One in ten without a prescription.
        if (i % 10 != 9)
            appointment.prescriptionId = i % kPrescriptions + 1;
        inputs.appointments.push_back(appointment);
    }
    for (int i = 0; i < kLinks; ++i) {
        PrescriptionTreatment link;
        link.id = i + 1;
        link.prescriptionId = i % kPrescriptions + 1;
        // 7 shares no factor with 200, so the links reach every treatment; index 30 gives 210 %
        // 200 + 1 = 11.
        link.treatmentId = (i * 7) % kTreatments + 1;
        link.count = 6;
        inputs.links.push_back(link);
    }
    for (int i = 0; i < kTreatments; ++i) {
        Treatment treatment;
        treatment.id = i + 1;
        treatment.name = QStringLiteral("Behandlung %1").arg(i);
        inputs.treatments.push_back(treatment);
    }
    return inputs;
}

using bench::cpuMilliseconds;

void BM_PrescriptionListJoin(benchmark::State& state)
{
    const JoinInputs inputs = generatedInputs();
    double joinMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        benchmark::DoNotOptimize(
            combinePrescriptionsWithDetails(inputs.prescriptions, inputs.links, inputs.treatments, inputs.appointments));
        joinMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        // The maps hold pointers into the input vectors, which must not grow or move while a pass
        // runs.
        QHash<qint64, std::vector<const Appointment*>> appointments;
        for (const Appointment& appointment : inputs.appointments) {
            if (appointment.prescriptionId)
                appointments[*appointment.prescriptionId].push_back(&appointment);
        }
        QHash<qint64, std::vector<const PrescriptionTreatment*>> links;
        for (const PrescriptionTreatment& link : inputs.links)
            links[link.prescriptionId].push_back(&link);
        benchmark::DoNotOptimize(appointments);
        benchmark::DoNotOptimize(links);
        // Read while both maps are still alive, so freeing them is not part of the raw time.
        rawMs += cpuMilliseconds() - start;
        ++runs;
    }
    state.counters["join_ms"] = joinMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = joinMs / rawMs;
}
BENCHMARK(BM_PrescriptionListJoin)->Unit(benchmark::kMillisecond);

} // namespace
