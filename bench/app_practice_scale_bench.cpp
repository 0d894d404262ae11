// The first load of a practice with years of history, at three sizes (the scaled practice of the tests:
// 550 / 20 072 / 2 009 patients, appointments and invoices, times 1, 3 and 10), through the program's own
// composition of services over the embedded backend, while the live lists that the calendar, the patient
// list and the invoice list keep open are listened to, as on a device whose screens are open during its
// first synchronisation. "Now" is the day of the practice's last appointment, so that the calendar's window
// and the badges' weeks hold appointments whatever the date of the run. Reported per size: wall time and
// process CPU time of the load until every open list shows the loaded rows, and the peak resident memory
// during it (the high-water mark is reset after seeding, so the backend's own seeding does not count).
//
// One size per process gives clean peaks: --benchmark_filter=BM_FirstLoadOfAScaledPractice/10
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "app/data/di/app_environment.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "app/ui/office/main/app_services.h"
#include "bench/app_bench_support.h"
#include "bench/app_initial_load_bench_backend.h"
#include "tests/support/scaled_practice_seed.h"

namespace {

using bench::ensureApplication;
using bench::finish;

// Resident memory in MB: now and the high-water mark since the last reset.
double statusMegabytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return 0;
}

// Starts a new high-water mark of the resident memory at the current size.
void resetPeakResidentMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The system clock moved to `now`: it goes on running from there.
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(const DateTime& now)
        : shift_(now.microsecondsSinceEpoch() - Clock::system().nowMicros())
    {
    }
    qint64 nowMicros() const override { return Clock::system().nowMicros() + shift_; }

private:
    qint64 shift_;
};

// Noon of the day of the practice's last appointment.
DateTime lastDayOfHistory(const scaled_practice::Size& size)
{
    const DateTime last = scaled_practice::appointmentStart(size.appointments - 1, size);
    return DateTime::utc(last.year(), last.month(), last.day(), 12);
}

// The seeded appointments starting in [from, before).
std::size_t appointmentsStartingWithin(const scaled_practice::Size& size, const DateTime& from, const DateTime& before)
{
    std::size_t count = 0;
    for (int i = 0; i < size.appointments; ++i) {
        const DateTime start = scaled_practice::appointmentStart(i, size);
        count += !start.isBefore(from) && start.isBefore(before);
    }
    return count;
}

// The live lists the open screens hold (as their factories open them), each with the size of its latest list.
struct OpenScreens {
    std::vector<Subscription> subscriptions;
    std::size_t currentAppointments = 0;
    qint64 appointmentRows = 0;
    std::size_t patients = 0;
    std::size_t patientsIncludingDeleted = 0;
    std::size_t prescriptions = 0;
    std::size_t invoices = 0;
    std::size_t therapists = 0;
    CalendarGlobals& calendar;
    std::size_t windowAppointments = 0; // the seeded appointments in the calendar's window

    OpenScreens(ServiceLocator& locator, const scaled_practice::Size& size) : calendar(locator.get<CalendarGlobals>())
    {
        UniversalEntityService& entities = locator.get<UniversalEntityService>();
        AppointmentService& appointmentService = locator.get<AppointmentService>();
        if (auto* impl = dynamic_cast<AppointmentServiceImpl*>(&appointmentService)) {
            const auto [from, before] = impl->calendarEventWindow();
            windowAppointments = appointmentsStartingWithin(size, from, before);
        }
        // Main scaffold (badges) and calendar: the current appointments, therapists, day notes, invoices,
        // patients; the calendar's window is kept by the appointment service itself.
        subscriptions.push_back(appointmentService.observeCurrentAppointmentsWithDetails().listen(
            [this](const auto& list) { currentAppointments = list.size(); }));
        subscriptions.push_back(locator.get<TherapistService>().observeTherapistsWithDetails().listen(
            [this](const auto& list) { therapists = list.size(); }));
        subscriptions.push_back(entities.observe<CalendarDayNote>().listen([](const auto&) {}));
        subscriptions.push_back(entities.observe<Patient>().listen([](const auto&) {}));
        subscriptions.push_back(locator.get<WaitlistMatchingService>().observeMatchedEntryIds().listen(
            [](const auto&) {}, [](std::exception_ptr) {}));
        // Patient list: patients with details and prescriptions with details.
        subscriptions.push_back(locator.get<PatientService>().observePatientsWithDetails().listen(
            [this](const auto& list) { patients = list.size(); }));
        subscriptions.push_back(locator.get<PrescriptionService>().observePrescriptionsWithDetails().listen(
            [this](const auto& list) { prescriptions = list.size(); }));
        // Invoice list: invoices, every patient (deleted ones included) and the appointments' changes.
        subscriptions.push_back(entities.observe<Invoice>().listen([this](const auto& list) { invoices = list.size(); }));
        subscriptions.push_back(entities.observeAllIncludingDeleted<Patient>().listen(
            [this](const auto& list) { patientsIncludingDeleted = list.size(); }));
        subscriptions.push_back(appointmentService.observeAppointmentChanges().listen(
            [this](const qint64& rows) { appointmentRows = rows; }));
    }

    bool show(const scaled_practice::Size& size) const
    {
        return appointmentRows == size.appointments && currentAppointments > 0
               && std::size_t(calendar.mainEventStore.events().size()) == windowAppointments
               && patients == std::size_t(size.patients) && patientsIncludingDeleted == std::size_t(size.patients)
               && invoices == std::size_t(size.invoices)
               && prescriptions == std::size_t(size.patients * scaled_practice::kPrescriptionsPerPatient)
               && therapists == std::size_t(scaled_practice::kTherapists);
    }
};

void BM_FirstLoadOfAScaledPractice(benchmark::State& state)
{
    ensureApplication();
    const int scale = int(state.range(0));
    const scaled_practice::Size size = scaled_practice::sizeFor(scale);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const PracticeBenchBackend backend = practiceBenchBackend(dir.path());
        const practice_seed::SeededPractice seeded =
            finish(scaled_practice::seedScaledPractice(*backend.admin, backend.officeId, scale));
        qint64 rows = 2;
        for (const auto& entry : seeded.rowsByTable)
            rows += entry.second;

        // The program's services on a fresh data folder: an empty local mirror, no sync state.
        auto locator = std::make_unique<ServiceLocator>();
        AppEnvironment environment = AppEnvironment::inDirectory(dir.filePath(QStringLiteral("device")));
        environment.backend = backend.user;
        ShiftedClock clock(lastDayOfHistory(size));
        environment.clock = &clock;
        finish(registerAppServices(*locator, environment));
        finish(locator->allReady());
        auto screens = std::make_unique<OpenScreens>(*locator, size);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();

        resetPeakResidentMemory();
        const double residentBefore = statusMegabytes("VmRSS");
        const double cpuBefore = processCpuSeconds();
        state.ResumeTiming();

        finish(locator->get<SubscriptionService>().initialLoad());
        while (!screens->show(size))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        state.PauseTiming();
        state.counters["cpu_s"] = processCpuSeconds() - cpuBefore;
        state.counters["peak_rss_mb"] = statusMegabytes("VmHWM");
        state.counters["rss_before_mb"] = residentBefore;
        state.counters["rows"] = double(rows);
        screens.reset();
        locator->reset();
        locator.reset();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLoadOfAScaledPractice)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
