// Which statutory prescriptions are billable, over a practice's full history: 3 000 prescriptions, 30 000
// completed appointments, 45 000 treatment links and 200 tariffs (1 000 patients, 100 insurers, 20
// treatments). Beside it, in the same run, the floor: a raw pass over the same vectors that groups the
// appointments by prescription and the links by appointment into hash maps and sums the treatment prices.
// Counters (CPU time of this thread): milliseconds per computation, of the raw pass, and their ratio (the
// target is at most 3).
#include <ctime>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/data/billing/gkv/gkv_billing.h"
#include "bench/app_bench_support.h"

// A named namespace: the benchmark files of this folder share unity groups, and their file-local names
// (kPatients, cpuMilliseconds, ...) would meet these.
namespace gkv_billing_bench {

constexpr int kPrescriptions = 3'000;
constexpr int kAppointmentsPerPrescription = 10;
constexpr int kTariffs = 200;
constexpr int kPatients = 1'000;
constexpr int kInsurers = 100;
constexpr int kTreatments = 20;

GkvBillingInputs buildPractice()
{
    GkvBillingInputs inputs;
    inputs.now = DateTime::local(2025, 6, 2, 12);
    for (int i = 0; i < kInsurers; ++i) {
        HealthInsurer insurer;
        insurer.id = i + 1;
        insurer.name = QStringLiteral("Kasse %1").arg(i);
        insurer.ik = QString::number(100000000 + i);
        inputs.insurers.push_back(insurer);
    }
    for (int i = 0; i < kPatients; ++i) {
        Patient patient;
        patient.id = i + 1;
        patient.firstName = QStringLiteral("Vorname");
        patient.lastName = QStringLiteral("Nachname %1").arg(i);
        patient.birthDate = DateTime::local(1940 + i % 60, 1 + i % 12, 1 + i % 28);
        patient.insuranceCompany = QStringLiteral("Kasse %1").arg(i % kInsurers);
        patient.insuranceNumber = QStringLiteral("A%1").arg(100000000 + i);
        inputs.patients.push_back(patient);
    }
    for (int i = 0; i < kTreatments; ++i) {
        Treatment treatment;
        treatment.id = i + 1;
        treatment.name = QStringLiteral("Behandlung %1").arg(i);
        treatment.positionNumber = QStringLiteral("X%1").arg(500 + i, 4, 10, QLatin1Char('0'));
        treatment.priceCents = 1500 + 50 * i;
        inputs.treatments.push_back(treatment);
    }
    for (int i = 0; i < kTariffs; ++i) {
        GkvTariff tariff;
        tariff.positionNumber = QStringLiteral("X%1").arg(500 + i % kTreatments, 4, 10, QLatin1Char('0'));
        if (i >= kTreatments)
            tariff.insurerIk = QString::number(100000000 + i % kInsurers);
        tariff.priceCents = 1600 + i;
        inputs.tariffs.push_back(tariff);
    }
    qint64 appointmentId = 1;
    for (int p = 0; p < kPrescriptions; ++p) {
        Prescription prescription;
        prescription.id = p + 1;
        prescription.patientId = 1 + p % kPatients;
        prescription.date = DateTime::local(2024, 1 + p % 12, 1 + p % 28);
        prescription.numberOfAppointments = kAppointmentsPerPrescription;
        prescription.insuredType = QStringLiteral("law");
        prescription.doctorBsnr = QStringLiteral("123456700");
        prescription.doctorLanr = QStringLiteral("987654321");
        prescription.icd10Code = QStringLiteral("M54.5");
        prescription.coPaymentStatus = QStringLiteral("liable");
        inputs.prescriptions.push_back(prescription);
        for (int a = 0; a < kAppointmentsPerPrescription; ++a) {
            Appointment appointment;
            appointment.id = appointmentId++;
            appointment.prescriptionId = prescription.id;
            appointment.patientId = *prescription.patientId;
            appointment.start = prescription.date->addCalendarDays(7 + 7 * a).add(std::chrono::hours(9));
            appointment.status = QStringLiteral("completed");
            inputs.appointments.push_back(appointment);
            // One or two treatments: 1.5 links per appointment on average.
            for (int t = 0; t < 1 + a % 2; ++t) {
                AppointmentTreatment link;
                link.appointmentId = *appointment.id;
                link.treatmentId = 1 + (p + t) % kTreatments;
                inputs.appointmentTreatments.push_back(link);
            }
        }
    }
    return inputs;
}

using bench::cpuMilliseconds;

// The floor: the appointments by prescription and the links by appointment in hash maps, then the price of
// every linked treatment summed per prescription.
qint64 rawPass(const GkvBillingInputs& inputs)
{
    std::unordered_map<qint64, std::vector<const Appointment*>> byPrescription;
    for (const Appointment& appointment : inputs.appointments)
        byPrescription[*appointment.prescriptionId].push_back(&appointment);
    std::unordered_map<qint64, std::vector<qint64>> links;
    for (const AppointmentTreatment& link : inputs.appointmentTreatments)
        links[link.appointmentId].push_back(link.treatmentId);
    std::unordered_map<qint64, qint64> prices;
    for (const Treatment& treatment : inputs.treatments)
        prices[*treatment.id] = treatment.priceCents;
    qint64 total = 0;
    for (const Prescription& prescription : inputs.prescriptions) {
        for (const Appointment* appointment : byPrescription[*prescription.id]) {
            for (const qint64 treatment : links[*appointment->id])
                total += prices[treatment];
        }
    }
    return total;
}

void BM_GkvComputeBillable(benchmark::State& state)
{
    const GkvBillingInputs inputs = buildPractice();
    double computeMs = 0;
    double rawMs = 0;
    std::size_t rounds = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        const std::vector<GkvBillablePrescription> billable = GkvBilling::computeBillable(inputs);
        benchmark::DoNotOptimize(billable.size());
        computeMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        benchmark::DoNotOptimize(rawPass(inputs));
        rawMs += cpuMilliseconds() - start;
        ++rounds;
        state.counters["billable"] = double(billable.size());
    }
    state.counters["compute_ms"] = computeMs / double(rounds);
    state.counters["raw_ms"] = rawMs / double(rounds);
    state.counters["ratio"] = computeMs / rawMs;
}
BENCHMARK(BM_GkvComputeBillable)->Unit(benchmark::kMillisecond);

} // namespace gkv_billing_bench
