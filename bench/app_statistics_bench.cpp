// The statistics dashboard over a practice year: 50 000 appointments, 5 000 invoices with 6 000 bank
// bookings and 12 000 items, 2 000 patients, 1 500 prescriptions and 10 therapists with two-week rotations,
// absences and the public holidays of Berlin. Two cases, each beside one raw pass over the same rows in the
// same run (booked minutes per therapist, per weekday and hour, invoice cents per month and status):
// every figure of the three tabs read once after a notification, and a filter change with the first tab's
// figures read. Counters (CPU time of this thread): milliseconds of each and their ratio.
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"

namespace statistics_bench {

using bench::cpuMilliseconds;
using namespace Qt::Literals::StringLiterals;

// Generates a year of practice data in memory, feeds it to the statistics view model and times the
// model against a simple pass over the same rows. PracticeYear fills its vectors from formulas and
// a seeded generator, and StatisticsBench pushes them through subjects into the model and lets the
// event loop run before anything is measured. The two benchmarks then alternate a timed model span
// with a timed rawPass in each iteration. Rows refer to each other by ids that equal their
// position plus one, so the counts here and the index arithmetic below belong together.
constexpr int kAppointments = 50'000;
constexpr int kInvoices = 5'000;
constexpr int kTransactions = 6'000;
constexpr int kItems = 12'000;
constexpr int kPatients = 2'000;
constexpr int kPrescriptions = 1'500;
constexpr int kTherapists = 10;

using bench::SilentToasts;

struct PracticeYear {
    // Stands first because the constructor body reads it through DateTime::now. Its fixed time
    // decides which appointments count as future ones.
    FakeClock clock{DateTime::local(2025, 10, 15, 11).microsecondsSinceEpoch()};
    std::vector<AppointmentWithDetails> appointments;
    std::vector<TherapistWorkingHour> workingHours;
    std::vector<TherapistAbsence> absences;
    std::vector<Invoice> invoices;
    std::vector<BankTransaction> transactions;
    std::vector<InvoiceItem> items;
    std::vector<Patient> patients;
    std::vector<Prescription> prescriptions;
    std::vector<Therapist> therapists;
    std::vector<WaitlistEntry> waitlist;

    PracticeYear()
    {
        // One generator serves absences, appointments and bank bookings in turn, so adding or
        // removing a draw shifts the random values after it.
        QRandomGenerator random(2025);
        const DateTime now = DateTime::now(clock).toLocal();
        const DateTime yearAgo = DateTime::local(2024, 10, 15);
        for (int t = 1; t <= kTherapists; ++t) {
            Therapist therapist;
            therapist.id = t;
            therapist.firstName = u"Therapeut %1"_s.arg(t);
            therapist.rotationWeeks = 2;
            // The anchors run from 4 to 13 January 2024, one day apart, so the therapists do not
            // all share one anchor date.
            therapist.rotationAnchorDate = DateTime::local(2024, 1, 3 + t);
            therapists.push_back(therapist);
            for (int weekday = 0; weekday < 5; ++weekday) {
                // Each therapist gets 5 weekdays x 2 weeks x 2 blocks = 20 rows, 200 in all. A day
                // has nine hours in week 0 (08-12 and 13-18) and seven in week 1 (08-12 and
                // 13-16).
                for (int week = 0; week < 2; ++week) {
                    TherapistWorkingHour morning;
                    morning.therapistId = t;
                    morning.weekday = weekday;
                    morning.weekIndex = week;
                    morning.startTime = {8, 0};
                    morning.endTime = {12, 0};
                    workingHours.push_back(morning);
                    TherapistWorkingHour afternoon = morning;
                    afternoon.startTime = {13, 0};
                    afternoon.endTime = {week == 0 ? 18 : 16, 0};
                    workingHours.push_back(afternoon);
                }
            }
            for (int a = 0; a < 6; ++a) {
                TherapistAbsence absence;
                absence.therapistId = t;
                // bounded excludes its upper limit, so an absence starts 0 to 399 days after 15
                // October 2024, at the latest 34 days after the fixed now, and lasts 1 to 9 days.
                // Absences of one therapist may overlap.
                absence.startDate = yearAgo.addCalendarDays(random.bounded(0, 400));
                absence.endDate = absence.startDate.addCalendarDays(random.bounded(1, 10));
                absences.push_back(absence);
            }
        }
        for (int p = 1; p <= kPatients; ++p) {
            Patient patient;
            patient.id = p;
            patient.firstName = u"Erika"_s;
            patient.lastName = u"Muster %1"_s.arg(p);
            // Two spellings stand for female patients, so the figures have to cope with mixed
            // values: 666 male, 667 female and 667 Weiblich.
            patient.gender = p % 3 == 0 ? u"male"_s : p % 3 == 1 ? u"female"_s : u"Weiblich"_s;
            // Birth years run from 1930 to 2019. Days stop at 28, so the date exists in every
            // month, February included.
            patient.birthDate = DateTime::local(1930 + p % 90, 1 + p % 12, 1 + p % 28);
            // Latitude and longitude are joined by a comma, about 52.301,13.201 for p = 1. The
            // pair repeats after 1,200 patients, the least common multiple of 400 and 300, so p =
            // 1 and p = 1201 share a point.
            patient.location = u"%1,%2"_s.arg(52.3 + double(p % 400) / 1000.0).arg(13.2 + double(p % 300) / 1000.0);
            patients.push_back(patient);
        }
        for (int r = 1; r <= kPrescriptions; ++r) {
            Prescription prescription;
            prescription.id = r;
            prescription.patientId = 1 + r % kPatients;
            prescription.numberOfAppointments = 6 + r % 5;
            // The newest prescription is 359 days after the start of the year and so still lies
            // before the fixed now.
            prescription.createdAt = yearAgo.addCalendarDays(r % 360);
            // Every 50th prescription gets this type, 30 of the 1,500; the others keep the default
            // of the entity.
            if (r % 50 == 0)
                prescription.type = u"orphan"_s;
            prescriptions.push_back(prescription);
        }
        // Repeated values act as weights: three of seven past appointments are completed, and the
        // other four statuses get one share each.
        static const QString statuses[] = {u"completed"_s, u"completed"_s, u"completed"_s, u"planned"_s,
                                           u"didNotShowUp"_s, u"canceledByPatient"_s, u"canceledLate"_s};
        for (int i = 0; i < kAppointments; ++i) {
            AppointmentWithDetails entry;
            // Days run from 0 to 394, so appointments reach about four weeks past the fixed now.
            // Weekends are included, and the rows are not sorted by start.
            const int day = random.bounded(0, 395);
            const int hour = random.bounded(7, 19);
            entry.appointment.id = i + 1;
            entry.appointment.therapistId = 1 + i % kTherapists;
            // i % 4 picks the quarter hour and i % 3 the length of 30, 45 or 60 minutes. With hour
            // = 9 and i = 7 the offset is 540 + 45 = 585 minutes, so 09:45, and the length is 45
            // minutes.
            entry.appointment.start = yearAgo.addCalendarDays(day).add(std::chrono::minutes(hour * 60 + 15 * (i % 4)));
            entry.appointment.end = entry.appointment.start.add(std::chrono::minutes(30 + 15 * (i % 3)));
            // A future appointment is forced to planned, since a completed or missed one after now
            // would contradict the clock.
            entry.appointment.status = entry.appointment.start.isAfter(now) ? u"planned"_s : statuses[i % 7];
            entry.appointment.prescriptionId = 1 + i % kPrescriptions;
            entry.patient = patients[size_t(i % kPatients)];
            entry.appointment.patientId = *entry.patient.id;
            // Index i % kTherapists holds the therapist with id 1 + i % kTherapists, the same id
            // as set above. This depends on therapists being filled in id order.
            entry.therapist = therapists[size_t(i % kTherapists)];
            // Every seventh appointment carries a pain area, 7,143 in all. They share 3,000 ids,
            // so i = 0 and i = 21000 have the same one.
            if (i % 7 == 0) {
                PainArea area;
                area.id = i % 3000;
                area.patientId = *entry.patient.id;
                entry.painArea = area;
            }
            appointments.push_back(std::move(entry));
        }
        static const QString invoiceStatuses[] = {u"paid"_s, u"paid"_s, u"issued"_s, u"open"_s, u"draft"_s,
                                                  u"cancelled"_s};
        for (int i = 0; i < kInvoices; ++i) {
            Invoice invoice;
            invoice.id = i + 1;
            invoice.patientId = 1 + i % kPatients;
            invoice.createdAt = yearAgo.addCalendarDays(i % 365);
            invoice.issuedAt = invoice.createdAt.addCalendarDays(1);
            invoice.status = invoiceStatuses[i % 6];
            // Marks 52 invoices (i = 0, 97, 194 and so on) as storno, whatever status they
            // received above.
            invoice.type = i % 97 == 0 ? u"storno"_s : u"prescription"_s;
            invoice.totalCents = 3'000 + (i % 40) * 250;
            invoices.push_back(invoice);
        }
        for (int i = 0; i < kTransactions; ++i) {
            BankTransaction transaction;
            transaction.id = i + 1;
            // 7 and 5,000 have no common factor, so the first 5,000 bookings reach each invoice
            // exactly once and the last 1,000 give a second booking to 1,000 of them.
            const qint64 invoiceId = 1 + (i * 7) % kInvoices;
            transaction.matchedInvoiceId = invoiceId;
            transaction.matchingStatus = u"matched"_s;
            // Dividing cents by 200 yields half the invoice total in whole currency units: 3,000
            // cents become 15.0. An invoice with two bookings is therefore paid in full, one with
            // a single booking by half.
            transaction.amount = double(invoices[size_t(invoiceId - 1)].totalCents) / 200.0;
            transaction.bookingDate = invoices[size_t(invoiceId - 1)].createdAt.addCalendarDays(random.bounded(0, 60));
            transactions.push_back(transaction);
        }
        for (int i = 0; i < kItems; ++i) {
            InvoiceItem item;
            item.id = i + 1;
            // 12,000 items over 5,000 invoices give the first 2,000 invoices three items and the
            // rest two. i * 3 stays below 50,000, so no appointment is billed twice.
            item.invoiceId = 1 + i % kInvoices;
            item.appointmentId = 1 + (i * 3) % kAppointments;
            item.totalCents = 2'500;
            items.push_back(item);
        }
        for (int i = 0; i < 200; ++i) {
            WaitlistEntry entry;
            // Entries are 0 to 39 days old, so some fall outside a 30-day window.
            entry.createdAt = now.addCalendarDays(-(i % 40));
            entry.urgency = i % 5 == 0 ? u"high"_s : u"normal"_s;
            waitlist.push_back(entry);
        }
    }

    // The raw pass: booked minutes per therapist and per weekday and hour, invoice cents per month and status.
    void rawPass() const
    {
        std::map<qint64, qint64> perTherapist;
        std::array<std::array<qint64, 24>, 7> perHour{};
        for (const AppointmentWithDetails& entry : appointments) {
            const Appointment& a = entry.appointment;
            // Integer division turns microseconds into whole minutes; the generated lengths divide
            // without remainder.
            const qint64 minutes = (a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60'000'000;
            perTherapist[a.therapistId] += minutes;
            // weekday() counts from 1, hence the subtraction. All minutes go to the starting hour:
            // 09:45 to 10:45 adds 60 to hour 9 and nothing to hour 10.
            perHour[size_t(a.start.weekday() - 1)][size_t(a.start.hour())] += minutes;
        }
        // The key is a string such as "2025-3 paid". The month has no leading zero, which is
        // enough for grouping but would not sort by date.
        QHash<QString, qint64> perMonthAndStatus;
        for (const Invoice& invoice : invoices)
            perMonthAndStatus[u"%1-%2 %3"_s.arg(invoice.createdAt.year()).arg(invoice.createdAt.month()).arg(invoice.status)] +=
                invoice.totalCents;
        // The sums are used nowhere else, so without these calls the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(perTherapist);
        benchmark::DoNotOptimize(perHour);
        benchmark::DoNotOptimize(perMonthAndStatus);
    }
};

struct StatisticsBench {
    PracticeYear year;
    Subject<std::vector<AppointmentWithDetails>> appointments;
    Subject<std::vector<TherapistWorkingHour>> workingHours;
    Subject<std::vector<TherapistShift>> shifts;
    Subject<std::vector<TherapistAbsence>> absences;
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<BankTransaction>> transactions;
    Subject<std::vector<InvoiceItem>> items;
    Subject<std::vector<Patient>> patients;
    Subject<std::optional<Office>> office;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<Prescription>> prescriptions;
    Subject<std::vector<WaitlistEntry>> waitlist;
    // Declared last and so destroyed first, while the subjects and the clock inside year still
    // exist.
    std::unique_ptr<StatisticsViewModel> vm;

    StatisticsBench()
    {
        // Must come before the view model and the processEvents calls, which need the application
        // object.
        bench::ensureApplication();
        vm = std::make_unique<StatisticsViewModel>(StatisticsViewModel::Dependencies{
            .appointments = appointments,
            .workingHours = workingHours,
            .shifts = shifts,
            .absences = absences,
            .invoices = invoices,
            .bankTransactions = transactions,
            .invoiceItems = items,
            .patients = patients,
            .office = office,
            .therapists = therapists,
            .prescriptions = prescriptions,
            .waitlistEntries = waitlist,
            .holidays = std::make_shared<HolidayServiceImpl>(),
            .backend = nullptr,
            .toasts = std::make_shared<SilentToasts>(),
            .clock = &year.clock,
        });
        // The model is created before any data is added, so the rows reach it through the
        // subjects, starting with the office.
        Office practice;
        practice.id = 1;
        practice.zip = u"10115"_s;
        office.add(practice);
        appointments.add(year.appointments);
        workingHours.add(year.workingHours);
        absences.add(year.absences);
        invoices.add(year.invoices);
        transactions.add(year.transactions);
        items.add(year.items);
        patients.add(year.patients);
        therapists.add(year.therapists);
        prescriptions.add(year.prescriptions);
        waitlist.add(year.waitlist);
        // Lets queued deliveries run before a benchmark starts its clock; the second round takes
        // what is still pending after the first. Otherwise that work could fall into the first
        // measured iteration.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Disposes the model while all members are still alive, because their destruction starts only
    // after this body.
    ~StatisticsBench() { vm->dispose(); }

    void readFirstTab()
    {
        benchmark::DoNotOptimize(vm->filteredPainAreas());
        benchmark::DoNotOptimize(vm->genderPatientCounts());
        benchmark::DoNotOptimize(vm->ageDistributionBars());
        benchmark::DoNotOptimize(vm->weeklyUtilizationPoints());
        benchmark::DoNotOptimize(vm->patientHeatPoints());
    }

    void readEveryTab()
    {
        readFirstTab();
        benchmark::DoNotOptimize(vm->waitlistStatistics());
        benchmark::DoNotOptimize(vm->newPatientsLast30Days());
        benchmark::DoNotOptimize(vm->prescriptionUtilization());
        benchmark::DoNotOptimize(vm->therapistUtilizations());
        benchmark::DoNotOptimize(vm->appointmentStatusCounts());
        benchmark::DoNotOptimize(vm->newPatientsPerMonth());
        benchmark::DoNotOptimize(vm->peakHoursData());
        benchmark::DoNotOptimize(vm->openReceivables());
        benchmark::DoNotOptimize(vm->overdueReceivables());
        benchmark::DoNotOptimize(vm->paidLast30DaysCents());
        benchmark::DoNotOptimize(vm->averagePaymentDays());
        benchmark::DoNotOptimize(vm->smallBusinessUsage());
        benchmark::DoNotOptimize(vm->monthlyRevenue());
        benchmark::DoNotOptimize(vm->receivablesBreakdown());
        benchmark::DoNotOptimize(vm->paymentDurationBuckets());
    }
};

void BM_StatisticsEveryFigureAfterANotification(benchmark::State& state)
{
    // Built outside the timed loop, so generating and loading the year is not measured. Google
    // Benchmark may call the function several times to settle the iteration count, and each call
    // builds a new one.
    StatisticsBench bench;
    double figuresMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        // The notification belongs to the measured span and comes before the reads, so each round
        // reads the figures as a listener would after a change.
        bench.vm->notifyListeners();
        bench.readEveryTab();
        figuresMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        bench.year.rawPass();
        rawMs += cpuMilliseconds() - start;
        ++runs;
    }
    state.counters["figures_ms"] = figuresMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    // Both totals cover the same number of runs, so the ratio needs no division by runs.
    state.counters["ratio"] = figuresMs / rawMs;
}
BENCHMARK(BM_StatisticsEveryFigureAfterANotification)->Unit(benchmark::kMillisecond);

void BM_StatisticsFilterChange(benchmark::State& state)
{
    StatisticsBench bench;
    double filterMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        // Alternating the range makes each iteration a real change: run 0 selects the last three
        // months, run 1 everything, run 2 the three months again. Choosing one range repeatedly
        // would leave no change to measure. filter_ms is thus an average over both directions.
        bench.vm->selectTimeRange(runs % 2 == 0 ? StatisticsTimeRange::last3Months : StatisticsTimeRange::all);
        bench.readFirstTab();
        filterMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        bench.year.rawPass();
        rawMs += cpuMilliseconds() - start;
        // Drives the alternation above as well as the averages below, so it must advance once per
        // iteration.
        ++runs;
    }
    state.counters["filter_ms"] = filterMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = filterMs / rawMs;
}
BENCHMARK(BM_StatisticsFilterChange)->Unit(benchmark::kMillisecond);

} // namespace statistics_bench
