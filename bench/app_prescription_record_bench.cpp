// One character typed into "Befund" of the prescription record while it is shown and edited, with 200
// appointments on the prescription; beside it, in the same run, the same key on a bare QLineEdit. The
// keystroke reaches the count hint, the completeness banner and the tab badges but rebuilds no card.
// Counters (CPU time of this thread): microseconds per key of each, their ratio, and the widgets the
// appointments card holds (a painted list: not one per row).
#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/app_database.h"
#include "app/data/database/daos/sync_state_dao.h"
#include "app/data/database/provider/database_provider.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/sync/sync_state_service_impl.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_service_providers.h"
#include "app/ui/office/main/database_services.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "bench/app_bench_database.h"
#include "bench/app_bench_support.h"
#include "bench/app_initial_load_bench_backend.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"

namespace prescription_record_bench {

// Sets up the prescription screen on a temporary database, fixed data and a fake clock, then times
// batches of keys sent to its diagnosis field and to a plain line edit in the same window. The
// model takes its data from subjects filled beforehand, and the screen is settled, switched to
// editing and settled again before the field is looked up. Each key is followed by a drain of the
// event queue, so posted follow-up work counts towards it. The timed part never flushes the fake
// scheduler, so work waiting for a flush stays out of the figures.
constexpr int kAppointments = 200;
constexpr int kKeys = 50;

// A free coroutine with a by-value parameter keeps the id in its own frame; a coroutine lambda
// would read its captures from a lambda object that may be gone when it runs.
QCoro::Task<qint64> officeIdOf(qint64 id)
{
    co_return id;
}

// Handling one event can post another, such as a layout request followed by a repaint, so one
// round may not be enough. Three rounds are a fixed limit, not a check that the queue is empty.
void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// sendEvent delivers synchronously and takes no ownership, so the events can live on the stack.
// The drain belongs to the cost of the key.
void typeKey(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(target, &release);
    drain();
}

void BM_PrescriptionRecordKeystroke(benchmark::State& state)
{
    bench::ensureApplication();
    // Declared ahead of the backend and the database, so the directory is removed only after those
    // locals are gone.
    QTemporaryDir dir;
    DatabaseKeyService::setConfigFileForTesting(dir.filePath(QStringLiteral("lumrik.ini")));
    const PracticeBenchBackend backend = practiceBenchBackend(dir.path());
    Callback callback;
    callback.onConfigure = [](SqliteConnection& connection) {
        return configureDatabaseConnection(connection, bench::kDatabaseKey);
    };
    const std::shared_ptr<AppDatabase> db =
        bench::finish(SkarnAppDatabase::databaseBuilder(dir.filePath(QStringLiteral("local.db"))).addCallback(callback).build());
    FakeClock clock(DateTime::local(2026, 3, 2, 8).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    ServiceLocator locator;
    registerDatabaseServices(locator, db, clock);
    // The aliasing constructor points at the DAO but shares ownership of the database, which
    // therefore lives as long as the service holds this pointer.
    auto syncState = std::make_shared<SyncStateServiceImpl>(std::shared_ptr<SyncStateDao>(db, &db->syncStateDao()));
    auto entities = std::make_shared<UniversalEntityService>(backend.user, syncState);
    registerUniversalEntityTables(*entities, locator);

    Patient patient;
    patient.id = 1;
    patient.officeId = backend.officeId;
    patient.firstName = QStringLiteral("Mia");
    patient.lastName = QStringLiteral("Zorn");
    PrescriptionWithDetails prescription;
    prescription.prescription.id = 1;
    prescription.prescription.officeId = backend.officeId;
    prescription.prescription.patientId = 1;
    prescription.prescription.numberOfAppointments = kAppointments;
    prescription.prescription.insuredType = QStringLiteral("law");
    prescription.prescription.diagnosis = QStringLiteral("Lumbago");
    std::vector<AppointmentWithDetails> appointments;
    // One appointment a day from 5 January. The clock stands at 2 March, which is index 56, so
    // indexes 40 to 55 are past but still planned, and the list mixes completed, overdue and
    // future rows. Odd indexes carry a report, and the therapists repeat every three rows.
    for (int i = 0; i < kAppointments; ++i) {
        AppointmentWithDetails entry;
        entry.appointment.id = i + 1;
        entry.appointment.patientId = 1;
        entry.appointment.prescriptionId = 1;
        entry.appointment.start = DateTime::local(2026, 1, 5, 8).add(std::chrono::hours(24 * i));
        entry.appointment.end = entry.appointment.start.add(std::chrono::minutes(30));
        entry.appointment.status = i < 40 ? QStringLiteral("completed") : QStringLiteral("planned");
        entry.appointment.report = i % 2 ? QStringLiteral("Bericht") : QString();
        entry.therapist.id = 1 + i % 3;
        entry.therapist.firstName = QStringLiteral("Tina");
        entry.therapist.lastName = QStringLiteral("Kraft %1").arg(i % 3);
        entry.patient = patient;
        appointments.push_back(entry);
        prescription.appointments.push_back(entry.appointment);
    }
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{prescription}};
    BehaviorSubject<std::vector<AppointmentWithDetails>> prescriptionAppointments{appointments};
    BehaviorSubject<bool> singleTherapist{false};
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::admin()};
    const qint64 officeId = backend.officeId;
    // The appointments lambda captures its subject by reference, and clock and scheduler go in as
    // raw pointers. All three must stay declared above the model so that they outlive it.
    PrescriptionDetailViewModel::Dependencies dependencies{
        .toasts = std::make_shared<bench::SilentToasts>(),
        .entities = entities,
        .client = backend.user,
        .prescriptions = prescriptions,
        .appointmentsForPrescription =
            [&prescriptionAppointments](qint64) { return Stream<std::vector<AppointmentWithDetails>>(prescriptionAppointments); },
        .isSingleTherapistPractice = singleTherapist,
        .office = office,
        .permissions = permissions,
        .officeId = [officeId] { return officeIdOf(officeId); },
        .clock = &clock,
        .scheduler = &scheduler,
    };
    auto model = std::make_shared<PrescriptionDetailViewModel>(std::move(dependencies), PatientWithDetails{patient, std::nullopt, std::nullopt},
                                                               prescription);
    QWidget window;
    // The width equals the 1400 that the screen's screenWidth callback reports; change both
    // together.
    window.resize(1400, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new PrescriptionDetailScreen(model, PrescriptionDetailRouteArgs{},
                                                {.screenWidth = [] { return 1400; }, .scheduler = &scheduler});
    layout->addWidget(screen);
    auto* bare = new QLineEdit;
    layout->addWidget(bare);
    window.show();
    // Draining can hand work to the scheduler and flushing can post new events, so the two
    // alternate.
    for (int i = 0; i < 20; ++i) {
        drain();
        scheduler.flush();
    }
    model->editPrescription();
    for (int i = 0; i < 5; ++i) {
        drain();
        scheduler.flush();
    }
    QLineEdit* diagnosis = nullptr;
    // Looked up only after the switch to editing has settled, so that fields created by it are
    // found. If several inputs share the name, the last one with a line edit wins.
    for (FieldText* input : screen->findChildren<FieldText*>(prescription_cards::fieldName(PrescriptionFormField::diagnosis)))
        diagnosis = input->lineEdit() ? input->lineEdit() : diagnosis;
    if (!diagnosis) {
        // The benchmark library accepts a return before the loop only once the run is marked as
        // skipped. The window then deletes its child widgets while the model still exists.
        state.SkipWithError("no diagnosis field");
        return;
    }
    // Counts descendants at every depth but not the section itself, and stays 0 when there is no
    // section.
    int sectionWidgets = 0;
    if (AppointmentsSection* section = screen->content()->appointmentsSection())
        sectionWidgets = int(section->findChildren<QWidget*>().size());

    double recordMs = 0;
    double bareMs = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        diagnosis->setFocus();
        // Resetting the text makes each batch grow from 7 to 57 characters; otherwise later
        // iterations would type into ever longer text. The drain below keeps the cost of the reset
        // out of the timing.
        diagnosis->setText(QStringLiteral("Lumbago"));
        drain();
        double begin = bench::cpuMilliseconds();
        for (int i = 0; i < kKeys; ++i)
            typeKey(diagnosis);
        recordMs += bench::cpuMilliseconds() - begin;

        bare->setFocus();
        bare->setText(QStringLiteral("Lumbago"));
        drain();
        begin = bench::cpuMilliseconds();
        for (int i = 0; i < kKeys; ++i)
            typeKey(bare);
        bareMs += bench::cpuMilliseconds() - begin;
        // Counts one side only, since both fields get the same 50 keys; three iterations give 150,
        // the divisor for both averages.
        keys += kKeys;
    }
    const double perRecordKey = keys ? recordMs / double(keys) : 0;
    const double perBareKey = keys ? bareMs / double(keys) : 0;
    // Milliseconds to microseconds: 30 ms over 150 keys is 0.2 ms, shown as 200.
    state.counters["record_us_per_key"] = perRecordKey * 1000;
    state.counters["bare_us_per_key"] = perBareKey * 1000;
    // A ratio of 0 means that no time was measured for the plain field.
    state.counters["ratio"] = perBareKey > 0 ? perRecordKey / perBareKey : 0;
    state.counters["appointment_card_widgets"] = sectionWidgets;
    // Deleted while the model, subjects and scheduler are still alive. This also takes it out of
    // the window's children, so the window does not delete it again.
    delete screen;
}
// A fixed count stops the library from calling the function again with growing iteration counts,
// which would repeat the whole setup.
BENCHMARK(BM_PrescriptionRecordKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace prescription_record_bench
