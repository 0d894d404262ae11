// The patient record's handlers on one emission of a large practice: 5 000 patients, 50 000 appointments
// (all handed to the record as the patient's, the worst case), 8 000 prescriptions; the record picks its
// patient and prescriptions, recomputes the appointments without prescription and reads the badge counts.
// Beside it, in the same run, plain loops filter the same vectors. Counters (CPU time of this thread):
// milliseconds of each and their ratio.
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"

namespace patient_record_bench {

// Patient, appointment and prescription ids run from 1 without gaps and in vector order, so the
// entry with id n sits at index n - 1. The lookups below depend on this.
constexpr int kPatients = 5'000;
constexpr int kAppointments = 50'000;
constexpr int kPrescriptions = 8'000;
// Must lie between 1 and kPatients, because kOpenPatient - 1 indexes the patient vector directly.
constexpr qint64 kOpenPatient = 4'711;

struct Practice {
    std::vector<Patient> patients;
    std::vector<AppointmentWithDetails> appointments;
    std::vector<PrescriptionWithDetails> prescriptions;
};

Practice generatedPractice()
{
    Practice practice;
    for (int i = 1; i <= kPatients; ++i) {
        Patient patient;
        patient.id = i;
        patient.officeId = 1;
        patient.firstName = QStringLiteral("Vorname%1").arg(i);
        patient.lastName = QStringLiteral("Nachname%1").arg(i);
        practice.patients.push_back(patient);
    }
    const DateTime start = DateTime::local(2025, 1, 6, 8);
    for (int i = 1; i <= kAppointments; ++i) {
        AppointmentWithDetails entry;
        entry.appointment.id = i;
        // The modulo gives each patient ten appointments; patient 4711 gets i = 4710, 9710, and so
        // on up to 49710.
        entry.appointment.patientId = i % kPatients + 1;
        // Every seventh appointment has no prescription. The others get an id from 1 to 8000: i =
        // 8 gives 9, and i = 8000 wraps round to 1.
        entry.appointment.prescriptionId = i % 7 == 0 ? std::nullopt : std::optional<qint64>(i % kPrescriptions + 1);
        // Appointments follow each other without a gap, from 8:30 on the first day into November
        // 2027, so they fall on both sides of the benchmark's fake date.
        entry.appointment.start = start.add(std::chrono::minutes(30 * i));
        entry.appointment.end = entry.appointment.start.add(std::chrono::minutes(30));
        entry.appointment.report = i % 3 == 0 ? std::optional<QString>() : QStringLiteral("Bericht");
        entry.appointment.status = QStringLiteral("completed");
        practice.appointments.push_back(entry);
    }
    for (int i = 1; i <= kPrescriptions; ++i) {
        PrescriptionWithDetails entry;
        entry.prescription.id = i;
        // With 8 000 prescriptions for 5 000 patients, some patients get two and the rest one.
        // Patient 4711 has only prescription 4710.
        entry.prescription.patientId = i % kPatients + 1;
        entry.prescription.numberOfAppointments = 10;
        practice.prescriptions.push_back(entry);
    }
    // The open patient's prescriptions hold their appointments.
    for (const AppointmentWithDetails& appointment : practice.appointments) {
        const std::optional<qint64> prescription = appointment.appointment.prescriptionId;
        // Prescription 4710 is given to i = 4709, 12709, 20709, 28709, 36709 and 44709. The last
        // is divisible by 7 and has none, so five appointments are linked and 49 995 of the 50 000
        // remain without one.
        if (prescription && practice.prescriptions[std::size_t(*prescription - 1)].prescription.patientId == kOpenPatient)
            practice.prescriptions[std::size_t(*prescription - 1)].appointments.push_back(appointment.appointment);
    }
    return practice;
}

void BM_PatientRecordEmission(benchmark::State& state)
{
    // Streams deliver through the application object.
    bench::ensureApplication();
    const Practice practice = generatedPractice();
    FakeClock clock(DateTime::local(2026, 1, 1).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    double recordMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        // The subjects are new in each iteration and start empty, so the lists reach the record
        // only through the add() calls in the timed part. They are declared before the model and
        // therefore outlive it.
        BehaviorSubject<std::vector<Patient>> patients{std::vector<Patient>{}};
        BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{}};
        BehaviorSubject<std::vector<AppointmentWithDetails>> appointments{std::vector<AppointmentWithDetails>{}};
        PatientDetailViewModel::Dependencies dependencies;
        dependencies.toasts = std::make_shared<bench::SilentToasts>();
        dependencies.patientRows = patients;
        dependencies.prescriptions = prescriptions;
        // Ignores the requested patient id, and captures the subject by reference, so the subject
        // must live as long as the model can call this.
        dependencies.appointments = [&appointments](qint64) { return Stream<std::vector<AppointmentWithDetails>>(appointments); };
        dependencies.clock = &clock;
        dependencies.scheduler = &scheduler;
        Patient open = practice.patients[kOpenPatient - 1];
        PatientDetailViewModel model(std::move(dependencies), {.patient = PatientWithDetails{open, std::nullopt, std::nullopt}});

        // The clock starts after the model is built; construction is not part of record_ms.
        double begin = bench::cpuMilliseconds();
        patients.add(practice.patients);
        prescriptions.add(practice.prescriptions);
        appointments.add(practice.appointments);
        // Streams deliver on the event loop (and the scheduler); drain both until the record has its lists.
        for (int turn = 0; turn < 1000 && model.state().appointmentsWithoutPrescription.size() == 0; ++turn) {
            // The loop ends at the first non-empty list, which need not be the final one, or after
            // 1000 turns. The size comparison further down catches both a partial list and none at
            // all.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            scheduler.flush();
        }
        // The badge counts are read before the clock stops, so whatever they compute on reading is
        // charged to the record.
        benchmark::DoNotOptimize(model.missingReportCount());
        benchmark::DoNotOptimize(model.incompletePrescriptionCount());
        benchmark::DoNotOptimize(model.stammdatenBadgeCount());
        benchmark::DoNotOptimize(model.state().appointmentsWithoutPrescription.size());
        recordMs += bench::cpuMilliseconds() - begin;

        begin = bench::cpuMilliseconds();
        // The scan has no early exit, so it visits all 5 000 patients wherever the match lies.
        const Patient* found = nullptr;
        for (const Patient& patient : practice.patients) {
            if (patient.id == kOpenPatient)
                found = &patient;
        }
        benchmark::DoNotOptimize(found);
        std::vector<PrescriptionWithDetails> own;
        for (const PrescriptionWithDetails& entry : practice.prescriptions) {
            if (entry.prescription.patientId == kOpenPatient)
                own.push_back(entry);
        }
        // Collecting the linked ids in a hash set first keeps the pass over 50 000 appointments
        // linear.
        std::unordered_set<qint64> linked;
        for (const PrescriptionWithDetails& entry : own) {
            for (const Appointment& appointment : entry.appointments)
                linked.insert(*appointment.id);
        }
        // The copy of the whole list is inside the timed part and counts towards raw_ms.
        std::vector<AppointmentWithDetails> all = practice.appointments;
        std::vector<AppointmentWithDetails> without;
        for (const AppointmentWithDetails& entry : all) {
            if (!linked.contains(*entry.appointment.id))
                without.push_back(entry);
        }
        benchmark::DoNotOptimize(without);
        rawMs += bench::cpuMilliseconds() - begin;
        // A ratio only means something when the record did the same work inside its timed part.
        if (model.state().appointmentsWithoutPrescription.size() != without.size()) {
            // SkipWithError does not leave the loop by itself, hence the break after it.
            state.SkipWithError(QStringLiteral("the record had not recomputed its appointments when its time was taken (%1 of %2)").arg(model.state().appointmentsWithoutPrescription.size()).arg(without.size()).toStdString().c_str());
            break;
        }
        // Disposal falls outside both timed parts and happens while the subjects, clock and
        // scheduler still exist.
        model.dispose();
        ++runs;
    }
    // The benchmark's own time column also covers setup and both sides together, so only these
    // counters compare them. The ratio uses the totals, as both cover the same iterations.
    state.counters["record_ms"] = recordMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = recordMs / rawMs;
}
BENCHMARK(BM_PatientRecordEmission)->Unit(benchmark::kMillisecond);

} // namespace patient_record_bench
