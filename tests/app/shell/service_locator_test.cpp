/*
 * Tests the service locator in two steps: first on local instances with small types of its own,
 * then through initServiceLocator(), which fills the process-wide getIt(). The local tests cover
 * lazy creation, misuse, reset and asynchronous registration, where a fake scheduler decides when
 * a factory finishes. The later ones build the application's whole set of services in a temporary
 * directory over an embedded backend and compare the names and their order. Tasks that may throw
 * go through runToEnd(), and expected messages are read with stateErrorOf().
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/data/crypto/database_key_service.h"
#include "app/data/di/app_environment.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_factory.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/ui/shared/main/tracking_service.h"
#include "backend/local_backend.h"
#include "platform/async/outcome.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// A named namespace: the locator's messages name the types, and anonymous ones read "(anonymous namespace)".
namespace shell_locator_test {

struct Counter {
    int value = 0;
};

class Repository {
public:
    virtual ~Repository() = default;
    virtual QString name() const = 0;
};

class RepositoryImpl final : public Repository {
public:
    // A null log means that the destruction is not recorded. A log that is given must outlive the
    // instance, because the destructor writes to it.
    explicit RepositoryImpl(std::vector<QString>* log = nullptr) : log_(log) {}
    ~RepositoryImpl() override
    {
        if (log_)
            log_->push_back(u"destroyed"_s);
    }
    QString name() const override { return u"impl"_s; }

private:
    std::vector<QString>* log_;
};

// Carries a name so that a dispose callback can report which instance it was given.
struct Disposable {
    explicit Disposable(QString name) : name(std::move(name)) {}
    QString name;
};

// Finishes one fake second after it is started, and thus not before a test advances the scheduler.
// The scheduler is passed as a pointer that is copied into the coroutine frame, and it must
// outlive the wait.
QCoro::Task<std::shared_ptr<Counter>> makeCounterLater(FakeScheduler* scheduler, int value)
{
    co_await scheduler->delay(std::chrono::seconds(1));
    co_return std::make_shared<Counter>(Counter{value});
}

QCoro::Task<std::shared_ptr<Counter>> failLater(FakeScheduler* scheduler)
{
    // The wait comes first so that the failure arrives later, as the result of the task, and not
    // while the type is being registered.
    co_await scheduler->delay(std::chrono::seconds(1));
    throw StateError(u"Schlüsselbund gesperrt"_s);
}

} // namespace shell_locator_test

using namespace shell_locator_test;

namespace {

// Runs a task to its end; QCoro::waitFor alone never returns when the task throws.
template<class T>
T runToEnd(QCoro::Task<T> task)
{
    // outcomeOf() turns an exception into an ordinary result, so the wait can end; take() then
    // returns the value or throws the exception here, where EXPECT_THROW can see it.
    return QCoro::waitFor(outcomeOf(std::move(task))).take();
}

// Returns the message of the StateError, or an empty string if nothing was thrown, so a missing
// error fails the comparison with the expected text. Exceptions of other types pass through and
// fail the test.
template<class F>
QString stateErrorOf(F&& f)
{
    try {
        f();
    } catch (const StateError& e) {
        return e.message();
    }
    return {};
}

// getIt() is process-wide: every test starts and ends with it empty.
class ShellLocator : public ::testing::Test {
protected:
    // Resetting before the test as well clears what code outside this fixture may have left in the
    // process-wide locator.
    void SetUp() override { getIt().reset(); }
    void TearDown() override { getIt().reset(); }
};

} // namespace

TEST_F(ShellLocator, LazySingletonIsCreatedOnFirstLookupAndSharedAfterwards)
{
    ServiceLocator locator;
    int created = 0;
    locator.registerLazySingleton<Repository>([&created] {
        ++created;
        return std::make_shared<RepositoryImpl>();
    });
    // Registration alone must not run the factory; the first get() below raises the counter to 1,
    // and the later lookups leave it there.
    EXPECT_EQ(created, 0);

    Repository& first = locator.get<Repository>();
    Repository& second = locator.get<Repository>();
    EXPECT_EQ(&first, &second);
    // The shared form of the lookup has to give the same object as the reference form, not a
    // second one.
    EXPECT_EQ(locator.getShared<Repository>().get(), &first);
    EXPECT_EQ(first.name(), u"impl"_s);
    EXPECT_EQ(created, 1);
}

TEST_F(ShellLocator, MisuseFailsWithAStateErrorNamingTheType)
{
    ServiceLocator locator;
    locator.registerSingleton<Repository>(std::make_shared<RepositoryImpl>());
    locator.registerLazySingleton<Counter>([&locator] {
        // The factory runs inside get<Counter>() and asks for the same type again. The locator has
        // to notice this while the entry is being created, or the calls would recurse without end.
        locator.get<Counter>(); // depends on itself
        return std::make_shared<Counter>();
    });

    EXPECT_EQ(stateErrorOf([&] { locator.get<Disposable>(); }),
              u"shell_locator_test::Disposable is not registered in the service locator."_s);
    // The second registration is refused and the first one stays, as the list of names below
    // shows.
    EXPECT_EQ(stateErrorOf([&] { locator.registerSingleton<Repository>(std::make_shared<RepositoryImpl>()); }),
              u"shell_locator_test::Repository is already registered."_s);
    EXPECT_EQ(stateErrorOf([&] { locator.get<Counter>(); }), u"shell_locator_test::Counter depends on itself while it is being created."_s);
    // Registration order, unchanged by the three failed calls: neither the refused duplicate nor
    // the failed creation adds or removes a name.
    EXPECT_EQ(locator.registeredTypeNames(), (QStringList{u"shell_locator_test::Repository"_s, u"shell_locator_test::Counter"_s}));
}

TEST_F(ShellLocator, AFailingLazyFactoryLeavesTheEntryToTryAgain)
{
    ServiceLocator locator;
    int calls = 0;
    locator.registerLazySingleton<Counter>([&calls] {
        // The counter is raised before the comparison: call 1 throws, call 2 returns the 7. A
        // failure that was remembered would make the second lookup throw again.
        if (++calls == 1)
            throw std::runtime_error("database locked");
        return std::make_shared<Counter>(Counter{7});
    });
    EXPECT_THROW(locator.get<Counter>(), std::runtime_error);
    EXPECT_EQ(locator.get<Counter>().value, 7);
    EXPECT_EQ(calls, 2);
}

TEST_F(ShellLocator, ResetDisposesCreatedInstancesNewestFirstAndForgetsEverything)
{
    // Declared outside the inner block because the callbacks and RepositoryImpl's destructor write
    // to it until the locator is gone.
    std::vector<QString> log;
    {
        ServiceLocator locator;
        // Captures the log by reference and is used for two registrations, the one before the
        // reset and the one after it.
        const auto record = [&log](Disposable& d) { log.push_back(u"dispose "_s + d.name); };
        locator.registerSingleton<Disposable>(std::make_shared<Disposable>(u"eager"_s), record);
        locator.registerLazySingleton<Repository>([&log] { return std::make_shared<RepositoryImpl>(&log); });
        // Never looked up: nothing to dispose.
        locator.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); },
                                               [&log](Counter&) { log.push_back(u"dispose counter"_s); });
        // Creates the instance. The returned reference keeps nothing alive, so the locator is the
        // sole owner and reset() destroys the object.
        locator.get<Repository>();

        locator.reset();
        // Repository has no dispose callback; its entry comes from the destructor. The order
        // therefore shows that the callback of the eager instance ran before the repository was
        // released.
        EXPECT_EQ(log, (std::vector<QString>{u"dispose eager"_s, u"destroyed"_s}));
        EXPECT_TRUE(locator.registeredTypeNames().isEmpty());
        EXPECT_FALSE(locator.isRegistered<Repository>());
        EXPECT_THROW(locator.get<Disposable>(), StateError);

        // The same types register again without complaint.
        locator.registerSingleton<Disposable>(std::make_shared<Disposable>(u"again"_s), record);
        EXPECT_EQ(locator.get<Disposable>().name, u"again"_s);
    }
    // Destroying the locator releases instances without running dispose callbacks.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ShellLocator, AHolderKeepsItsInstanceAcrossAReset)
{
    ServiceLocator locator;
    locator.registerSingleton<Counter>(std::make_shared<Counter>(Counter{3}));
    // A second owner next to the locator. The reset gives up only the locator's share, so the
    // value can still be read; a reference from get() would dangle here.
    const std::shared_ptr<Counter> held = locator.getShared<Counter>();
    locator.reset();
    EXPECT_EQ(held->value, 3);
}

TEST_F(ShellLocator, AsynchronousRegistrationsAreAwaitedByAllReady)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    ServiceLocator locator;
    locator.registerSingletonAsync<Counter>([&scheduler] { return makeCounterLater(&scheduler, 5); });

    // A lookup does not wait for the factory. It throws until the instance is there, hence the
    // order of allReady() first and get() afterwards.
    EXPECT_EQ(stateErrorOf([&] { locator.get<Counter>(); }), u"shell_locator_test::Counter is not ready yet; await allReady() first."_s);
    bool ready = false;
    // Without captures, and with pointers as parameters, so the coroutine does not depend on the
    // lambda object while it is suspended.
    auto waiting = [](ServiceLocator* l, bool* done) -> QCoro::Task<void> {
        co_await l->allReady();
        *done = true;
    };
    // The task runs up to its first wait at once and is kept in a variable until the end of the
    // test, while the scheduler resumes it.
    auto task = waiting(&locator, &ready);
    // One millisecond short of the delay: 999 ms leave it waiting, and the next 1 ms completes the
    // second.
    scheduler.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(ready);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(ready);
    EXPECT_EQ(locator.get<Counter>().value, 5);
}

TEST_F(ShellLocator, AFailedAsynchronousRegistrationFailsAllReadyAndLookups)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    ServiceLocator locator;
    locator.registerSingletonAsync<Counter>([&scheduler] { return failLater(&scheduler); });
    // Nothing has awaited allReady() so far. That the failure is there after this second shows
    // that the factory was started by the registration itself.
    scheduler.advance(std::chrono::seconds(1));

    // The lookup passes on the factory's own error, not the message that the type is not ready
    // yet.
    EXPECT_EQ(stateErrorOf([&] { locator.get<Counter>(); }), u"Schlüsselbund gesperrt"_s);
    EXPECT_THROW(runToEnd(locator.allReady()), StateError);
}

TEST_F(ShellLocator, InitRegistersInDependencyOrderAndRunsAgainAfterReset)
{
    QTemporaryDir dir;
    // Set before the services are created and kept until the test body ends, so both runs of
    // initServiceLocator() find the same key configuration.
    lumrik::test::KeyConfigGuard keys(lumrik::test::kTestMasterKey);
    AppEnvironment environment = AppEnvironment::inDirectory(dir.path());
    environment.backend = std::make_shared<LocalBackend>();

    runToEnd(initServiceLocator(environment));
    const QStringList names = getIt().registeredTypeNames();
    // Logging, the clock and the backend first, the database with its 38 data-access objects before the services
    // that read tables, the sync state before the generic services built with it, detail navigation last.
    EXPECT_EQ(names.mid(0, 10), (QStringList{u"ToastService"_s, u"Clock"_s, u"Scheduler"_s, u"BackendClient"_s,
                                             u"Preferences"_s, u"MailJobRunner"_s, u"ForceUpdateService"_s,
                                             u"DatabaseKeyService"_s, u"ImportModeService"_s, u"AppDatabase"_s}));
    // 10 + 38 = 48 is the index of the first name after the data-access objects. The comparison is
    // exact and ordered: a new data-access object changes the 38, and a new service needs its name
    // at the very place where it is registered.
    EXPECT_EQ(names.mid(10 + 38),
              (QStringList{u"InvoiceSeenStateService"_s, u"SyncStateService"_s, u"UniversalEntityService"_s,
                           u"UniversalAssociationService"_s, u"UniversalOneToManyService"_s,
                           u"UniversalDetailsService"_s, u"AppLockService"_s, u"AuditActorService"_s, u"QuestionnaireGate"_s,
                           u"AuditService"_s, u"OfficeService"_s, u"PublicConfigService"_s, u"TrackingService"_s,
                           u"SmallBusinessService"_s, u"AdminFeedbackSeenService"_s, u"ComplaintService"_s, u"PainAreaService"_s, u"FeedbackService"_s,
                           u"PrivacyConsentService"_s,
                           u"PatientImageService"_s, u"PatientService"_s, u"CalendarGlobals"_s, u"CommunicationFlags"_s, u"OneTimeHintMemory"_s, u"CalendarSession"_s, u"TherapistService"_s,
                           u"UserProfileService"_s, u"AppointmentService"_s, u"TherapistReassignmentService"_s,
                           u"PrescriptionService"_s, u"DraggedSlotDuration"_s, u"SlotAppointmentBooking"_s,
                           u"NewAppointmentsMail"_s,
                           u"BankTransactionService"_s, u"BankApiDebugService"_s, u"InvoiceNumberService"_s, u"PdfFlattenService"_s, u"PdfOutput"_s, u"InvoicePdfService"_s,
                           u"InvoiceCancellationService"_s,
                           u"PrescriptionAppointmentsPdfService"_s, u"DayPlanPdfService"_s, u"GkvCoPaymentPdfService"_s,
                           u"GkvBackSidePdfService"_s, u"FeeAgreementPdfService"_s, u"PracticeDocumentPdfService"_s,
                           u"LawyerExportService"_s,
                           u"AvailabilityServiceGemini"_s, u"AvailabilityService"_s, u"AiInputLogService"_s, u"AvatarGeneratorService"_s, u"SignatureVerificationService"_s, u"HolidayService"_s,
                           u"AppointmentSuggestionsService"_s, u"ConnectivityService"_s,
                           u"AppointmentFinderPreviewService"_s, u"AddressService"_s, u"DatevExportService"_s, u"GkvStammdatenImportService"_s,
                           u"PatientImportService"_s, u"UnsubscribeImportService"_s,
                           u"CalendarImportService"_s, u"GkvBillingService"_s, u"ScannerService"_s, u"PrescriptionScanService"_s, u"CardReaderService"_s,
                           u"HelpAssistantService"_s,
                           u"CalendarPreferencesService"_s, u"ReportDraftService"_s, u"UnlockPinService"_s, u"DeviceRegistryService"_s,
                           u"PermissionService"_s, u"CalendarConnectionService"_s, u"SyncProgressService"_s, u"SubscriptionService"_s, u"WaitlistMatchingService"_s, u"PublicDataService"_s,
                           u"OfficeContextService"_s, u"SalutationService"_s, u"OnboardingFlags"_s, u"OnboardingFinisher"_s,
                           u"DemoSeedingMarker"_s, u"DemoDataSeeder"_s, u"OnboardingScreenFactory"_s, u"DetailNavigationManager"_s}));
    EXPECT_TRUE(names.mid(8, 38).contains(u"SyncStateDao"_s));
    // The cast to the implementation gives null for any other class, so this checks which
    // implementation stands behind the interface.
    EXPECT_NE(dynamic_cast<ToastServiceImpl*>(&getIt().get<ToastService>()), nullptr);
    // Compares addresses: the locator must hand out the very client from the environment, not one
    // created on the side.
    EXPECT_EQ(&getIt().get<BackendClient>(), environment.backend.get());
    EXPECT_EQ(&getIt().get<TrackingService>(), &getIt().get<TrackingService>()) << "lazy, then the same instance";

    // Needed before the second run, because registering a type that is already there throws. The
    // same environment is used again, with its directory and its backend.
    getIt().reset();
    EXPECT_NO_THROW(runToEnd(initServiceLocator(environment)));
    EXPECT_EQ(getIt().registeredTypeNames(), names);
}

TEST_F(ShellLocator, TheAppointmentPageFindsEveryCollaboratorInTheLocator)
{
    QTemporaryDir dir;
    lumrik::test::KeyConfigGuard keys(lumrik::test::kTestMasterKey);
    AppEnvironment environment = AppEnvironment::inDirectory(dir.path());
    environment.backend = std::make_shared<LocalBackend>();
    runToEnd(initServiceLocator(environment));

    // The factory looks up what the page needs in the locator. A type that is not registered would
    // throw a StateError and fail the test, even though hardly any behaviour is checked here.
    std::shared_ptr<AppointmentDetailViewModel> model = createAppointmentDetailViewModel(getIt(), AppointmentWithDetails{});
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->canDeleteAppointment()) << "an appointment not stored yet";
    // Disposed while the locator still holds the services the model was built from; TearDown()
    // empties it afterwards.
    model->dispose();
}

TEST_F(ShellLocator, InitNeedsTheBackendClient)
{
    QTemporaryDir dir;
    // inDirectory() is used as it comes, with no backend assigned. What was registered before the
    // failure is cleared by TearDown().
    EXPECT_THROW(runToEnd(initServiceLocator(AppEnvironment::inDirectory(dir.path()))), StateError);
}
