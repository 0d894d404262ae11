// The office calendar's hot path: after every change of one of the twelve tables the appointment service
// joins every appointment with its rows and refills the calendar's event store. A month of a practice with
// ten therapists: about 4 000 appointments (10 % cancelled, 2 % blockers), 2 000 patients, 3 000
// prescriptions. Three figures, in one run:
// - BM_UpdateCalendarEvents: the events of the month built from the joined list and put into the store
//   with replaceAll, 30 days having a listener (a view of the month);
// - BM_CopyAndSortByStart: the floor to compare it with, copying the same joined rows and sorting them by
//   start;
// - BM_JoinAndRebuild: the whole twelve-table join plus that rebuild, as one change costs.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/data/services/appointments/appointment_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"

// Named rather than anonymous: the benchmark files share one unity translation unit.
namespace calendar_bench {

// Times the calendar refresh on one made-up practice held in memory. practice() builds the rows
// once, join() turns them into a shared read-only list, and calendarEventsFor with replaceAll
// carries that list into a ListenedStore, whose callbacks count what they are told. The benchmarks
// differ in what sits inside the timed loop: the rebuild alone, a copy and sort, or join and
// rebuild together. Rows refer to each other by ids that start at 1, so the loops in practice()
// must stay in step with these constants.
constexpr int kTherapists = 10;
constexpr int kPatients = 2000;
constexpr int kPrescriptions = 3000;
constexpr int kTreatments = 20;
constexpr int kDays = 31;
constexpr int kPerTherapistAndDay = 13; // 10 × 31 × 13 = 4 030 appointments

// The input of join(), one member per table. The window runs from February to the end of June
// while the appointments lie in March, so none of them falls outside it.
struct Practice {
    std::vector<Appointment> appointments;
    std::vector<Therapist> therapists;
    std::vector<Patient> patients;
    std::vector<AppointmentTreatment> links;
    std::vector<Treatment> treatments;
    std::vector<Complaint> complaints;
    std::vector<OfficeDocument> documents;
    std::vector<PatientSignature> signatures;
    std::vector<Prescription> prescriptions;
    std::vector<Room> rooms;
    std::optional<Office> office;
    std::vector<SentEmail> sentEmails;
    DateTime windowStart = DateTime::local(2025, 2, 1);
    DateTime windowEnd = DateTime::local(2025, 7, 1);
};

// Built by the lambda on the first call and kept for the whole run; const, so the benchmarks all
// join the same rows. Each makes its first call before its timed loop, which keeps the building
// out of the figures.
const Practice& practice()
{
    static const Practice built = [] {
        // The fixed seed repeats the same draws in every run. All draws come from one sequence, so
        // adding, removing or moving a random() call changes the rows drawn after it, and figures
        // from before and after no longer describe the same data.
        std::mt19937 random(20250301);
        Practice p;
        for (int t = 1; t <= kTherapists; ++t) {
            Therapist therapist;
            therapist.id = t;
            therapist.firstName = QStringLiteral("Therapeutin");
            therapist.lastName = QStringLiteral("Nummer %1").arg(t);
            p.therapists.push_back(therapist);
        }
        for (int i = 1; i <= kPatients; ++i) {
            Patient patient;
            patient.id = i;
            patient.firstName = QStringLiteral("Erika %1").arg(i);
            patient.lastName = QStringLiteral("Mustermann-Schmidt");
            patient.email = QStringLiteral("patient%1@example.de").arg(i);
            patient.city = QStringLiteral("Berlin");
            p.patients.push_back(patient);
            Complaint complaint;
            complaint.id = i;
            complaint.patientId = i;
            // i % 28 keeps the day between 1 and 28, which every month has: patient 27 gets the
            // 28th, patient 28 the 1st.
            complaint.createdAt = DateTime::local(2025, 1, 1 + i % 28);
            complaint.isCompleted = i % 3 == 0;
            p.complaints.push_back(complaint);
            for (const char* type : {"datenschutz", "einwilligung"}) {
                PatientSignature signature;
                // Taken before the push, so the ids count up from 1 across both types: patient 1
                // gets 1 and 2, patient 2 gets 3 and 4.
                signature.id = qint64(p.signatures.size()) + 1;
                signature.patientId = i;
                signature.documentType = QString::fromLatin1(type);
                signature.documentVersion = QStringLiteral("ds-0000000%1").arg(i % 2);
                signature.signedAt = DateTime::local(2024, 6, 1 + i % 28);
                p.signatures.push_back(signature);
            }
        }
        for (int i = 1; i <= kPrescriptions; ++i) {
            Prescription prescription;
            prescription.id = i;
            // 3000 prescriptions wrap round 2000 patients: patients 2 to 1001 get two, the others
            // one.
            prescription.patientId = 1 + i % kPatients;
            prescription.date = DateTime::local(2025, 1, 1 + i % 28);
            // Every fourth prescription stays without a scan, 750 of the 3000, so the join meets
            // both kinds.
            if (i % 4 != 0)
                prescription.scanImageUrl = QStringLiteral("https://scan/%1.jpg").arg(i);
            p.prescriptions.push_back(prescription);
        }
        for (int i = 1; i <= kTreatments; ++i) {
            Treatment treatment;
            treatment.id = i;
            treatment.name = QStringLiteral("Behandlung %1").arg(i);
            p.treatments.push_back(treatment);
        }
        for (int i = 1; i <= 5; ++i) {
            Room room;
            room.id = i;
            room.name = QStringLiteral("Raum %1").arg(i);
            p.rooms.push_back(room);
        }
        Office office;
        office.id = 1;
        office.name = QStringLiteral("Praxis am Park");
        office.roomManagementEnabled = true;
        p.office = office;
        for (const char* type : {"datenschutz", "einwilligung"}) {
            OfficeDocument document;
            document.id = qint64(p.documents.size()) + 1;
            document.type = QString::fromLatin1(type);
            p.documents.push_back(document);
        }
        // Ids run by day, then therapist, then slot, 13 to each therapist's day: therapist 2
        // starts the first day with id 14. The mails below count on this order; the shuffle moves
        // rows but leaves their ids alone.
        qint64 id = 0;
        for (int day = 0; day < kDays; ++day) {
            for (int t = 1; t <= kTherapists; ++t) {
                for (int slot = 0; slot < kPerTherapistAndDay; ++slot) {
                    Appointment appointment;
                    appointment.id = ++id;
                    appointment.therapistId = t;
                    // The minutes run up to 12 * 45 = 540, so this relies on DateTime::local
                    // carrying them into hours: the last slot starts at 16:00. With 40 minutes
                    // each, a therapist's appointments never overlap.
                    appointment.start = DateTime::local(2025, 3, 1 + day, 7, slot * 45);
                    appointment.end = appointment.start.add(std::chrono::minutes(40));
                    // One roll decides the kind, so a blocker is never cancelled as well: 0 and 1
                    // make a blocker without a patient, 2 to 6 a cancellation by the patient, 7 to
                    // 11 a late one, and the rest keep the default status.
                    const unsigned roll = random() % 100;
                    appointment.blocker = roll < 2;
                    appointment.patientId = appointment.blocker ? 0 : 1 + qint64(random() % kPatients);
                    if (roll >= 2 && roll < 12)
                        appointment.status = roll < 7 ? QStringLiteral("canceledByPatient") : QStringLiteral("canceledLate");
                    appointment.prescriptionId = 1 + qint64(random() % kPrescriptions);
                    appointment.roomId = 1 + qint64(random() % 5);
                    p.appointments.push_back(appointment);
                    // The condition draws anew at each check. The first check always passes and
                    // the third never does, so an appointment gets one treatment or, if the second
                    // draw is odd, two.
                    for (int link = 0; link < 1 + int(random() % 2); ++link) {
                        AppointmentTreatment treatment;
                        treatment.id = qint64(p.links.size()) + 1;
                        treatment.appointmentId = id;
                        treatment.treatmentId = 1 + qint64(random() % kTreatments);
                        p.links.push_back(treatment);
                    }
                }
            }
        }
        // The appointment rows arrive in no particular order.
        std::shuffle(p.appointments.begin(), p.appointments.end(), random);
        for (int i = 0; i < 300; ++i) {
            SentEmail mail;
            mail.id = i + 1;
            mail.status = QStringLiteral("pending");
            // Each mail names the first two slots of one therapist's day: mail 0 holds
            // appointments 1 and 2, mail 1 holds 14 and 15. The last one holds 3888 and 3889,
            // still within the 4030 ids.
            mail.metadata = Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({i * 13 + 1, i * 13 + 2})}};
            p.sentEmails.push_back(mail);
        }
        return p;
    }();
    return built;
}

// The argument order is that of joinAppointmentsWithDetails. The result is const behind a shared
// pointer, so handing it on copies no rows.
SharedAppointments join(const Practice& p)
{
    return std::make_shared<const std::vector<AppointmentWithDetails>>(joinAppointmentsWithDetails(
        p.appointments, p.therapists, p.patients, p.links, p.treatments, p.complaints, p.documents, p.signatures,
        p.prescriptions, p.rooms, p.office, p.sentEmails, practiceDocumentVersionFor));
}

// A store as the month view holds it: one listener per day of the month.
struct ListenedStore {
    AppointmentEventStore store;
    // Declared after the store, so the subscriptions are destroyed before the store they came
    // from. Their callbacks hold this object's address: a copy or a moved one would still count
    // into the old object's told.
    std::vector<Subscription> listeners;
    int told = 0;

    ListenedStore()
    {
        for (int day = 1; day <= 30; ++day)
            listeners.push_back(store.listenableForDay(DateTime::local(2025, 3, day)).addListener([this] { ++told; }));
    }
};

// The join is done once, outside the timing. The store lives across iterations, so from the second
// one on replaceAll meets a month that is already filled, as after a change in a running app. The
// two counters show how many joined rows ended up as stored events.
void BM_UpdateCalendarEvents(benchmark::State& state)
{
    const Practice& p = practice();
    const SharedAppointments joined = join(p);
    ListenedStore month;
    for (auto _ : state) {
        month.store.replaceAll(calendarEventsFor(joined, p.windowStart, p.windowEnd));
        benchmark::DoNotOptimize(month.told);
    }
    state.counters["events"] = double(month.store.events().size());
    state.counters["joined"] = double(joined->size());
}
BENCHMARK(BM_UpdateCalendarEvents)->Unit(benchmark::kMillisecond);

// Each iteration sorts a fresh copy: the copy is part of the floor, and sorting one vector again
// and again would time input that is already sorted.
void BM_CopyAndSortByStart(benchmark::State& state)
{
    const SharedAppointments joined = join(practice());
    for (auto _ : state) {
        std::vector<AppointmentWithDetails> rows = *joined;
        std::sort(rows.begin(), rows.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
            // Strictly before, as std::sort requires: ten therapists start at the same minute, and
            // such ties must compare false both ways. Their order among themselves is left open.
            return a.appointment.start.isBefore(b.appointment.start);
        });
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CopyAndSortByStart)->Unit(benchmark::kMillisecond);

// The joined list is made anew inside the loop, and letting go of it at the end of the iteration
// is timed too. The store is kept, as in BM_UpdateCalendarEvents.
void BM_JoinAndRebuild(benchmark::State& state)
{
    const Practice& p = practice();
    ListenedStore month;
    for (auto _ : state) {
        const SharedAppointments joined = join(p);
        month.store.replaceAll(calendarEventsFor(joined, p.windowStart, p.windowEnd));
        benchmark::DoNotOptimize(month.told);
    }
    state.counters["events"] = double(month.store.events().size());
}
BENCHMARK(BM_JoinAndRebuild)->Unit(benchmark::kMillisecond);

} // namespace calendar_bench
