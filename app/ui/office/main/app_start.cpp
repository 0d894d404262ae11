#include "app/ui/office/main/app_start.h"

#include "app/ui/shared/main/public_config_service.h"

#include "app/data/database/database_file.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/patients/patient_services_registration.h"
#include "app/ui/office/main/app_root.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/backend_client_init.h"
#include "app/ui/office/main/force_update/force_update_app.h"
#include "app/ui/office/main/force_update/force_update_service_impl.h"
#include "app/ui/office/main/macos_splash.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/office/session/session_listener.h"
#include "app/ui/shared/main/app_rebirth.h"
#include "app/ui/shared/main/public_config_service.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/errors/boot_error_app.h"
#include "app/utils/built_in_config.h"
#include "app/utils/crash_reporting_setup.h"
#include "app/utils/desktop_window_utils.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/async/with_timeout.h"
#include "platform/backend/server_function_host.h"
#include "platform/channels/binary_messenger.h"
#include "platform/connectivity/network_information_probe.h"
#include "platform/crash/crash_reporting.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

QCoro::Task<bool> platformIsOffline()
{
    // Without a connectivity back-end on this system nothing is known, which does not count as offline.
    NetworkInformationProbe probe;
    const std::vector<ConnectivityResult> results = co_await probe.checkConnectivity();
    co_return results == std::vector<ConnectivityResult>{ConnectivityResult::none};
}

// Keeps the service alive for as long as its check runs, also after the start stopped waiting for it.
QCoro::Task<void> checkVersion(std::shared_ptr<ForceUpdateServiceImpl> service)
{
    co_await service->check();
}

// Sends the error to crash reporting; a failing report is ignored. (Reports are handed over at once, so
// nothing here waits; a sending client would have to give up after 3 s.)
void reportQuietly(std::exception_ptr error)
{
    CrashReporting::reportQuietly([&](CrashReporting& reporter) { reporter.captureException(error); });
}

QCoro::Task<void> startTracking(std::shared_ptr<TrackingService> tracking)
{
    co_await tracking->init();
    tracking->track(u"app_opened"_s);
}

} // namespace

AppStartOptions AppStartOptions::standard()
{
    AppStartOptions options;
    options.environment = AppEnvironment::standard();
    options.backendUrl = built_in_config::kBackendUrl;
    options.backendAnonKey = built_in_config::kBackendAnonKey;
    options.downloadPage = built_in_config::kDownloadPage;
    options.startCrashReporting = [](AppRunner appRunner) {
        return ::startCrashReporting(CrashReportingOptions{.address = built_in_config::kCrashReportingAddress},
                                   std::move(appRunner));
    };
    return options;
}

AppStart::AppStart(AppStartOptions options, BinaryMessenger& messenger, AppRoot& root)
    : QObject(&root), options_(std::move(options)), messenger_(&messenger), root_(&root)
{
    if (!options_.initServiceLocator)
        options_.initServiceLocator = [](AppEnvironment environment) { return ::initServiceLocator(std::move(environment)); };
    if (!options_.isOffline)
        options_.isOffline = platformIsOffline;
}

AppStart::~AppStart()
{
    alive_.expire();
}

QCoro::Task<void> AppStart::main()
{
    const LifeGuard::Token alive = alive_.token();
    Scheduler& scheduler = *options_.environment.scheduler;
    try {
        co_await withTimeout(startCrashReportingOrLog(), kCrashReportingWait, scheduler);
    } catch (const TimeoutError&) {
        // Crash reporting is slow: the application starts without waiting for it.
    }
    if (!alive)
        co_return;
    try {
        co_await startAppOnce();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

QCoro::Task<void> AppStart::startCrashReportingOrLog()
{
    if (!options_.startCrashReporting)
        co_return;
    // A late start of crash reporting that runs the app runner then finds the start done already.
    AppStartOptions::AppRunner appRunner = [this, alive = alive_.token()] {
        return alive ? startAppOnce() : nothing();
    };
    try {
        co_await options_.startCrashReporting(std::move(appRunner));
    } catch (...) {
        devLog(u"Sentry-Init fehlgeschlagen, starte App ohne Sentry: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> AppStart::startAppOnce()
{
    // Set before the first wait, so that the runner of crash reporting and main() cannot both start.
    if (started_)
        co_return;
    started_ = true;
    co_await startApp();
}

QCoro::Task<void> AppStart::startApp()
{
    const LifeGuard::Token alive = alive_.token();
    AppEnvironment& environment = options_.environment;
    if (!environment.messenger)
        environment.messenger = messenger_;

    // A page whose construction throws is replaced by the error surface (the router does that); framework
    // messages go to the console as Qt prints them.
    co_await initDesktopWindow(root_ ? root_->window() : nullptr);
    if (!alive)
        co_return;

    if (!environment.backend) {
        environment.backend = initBackendClient(options_.backendUrl, options_.backendAnonKey, environment.dataDirectory,
                                                *environment.clock, *environment.scheduler, environment.preferences.get(),
                                                environment.secureStore);
    }

    const bool gatePasses = co_await versionGatePasses();
    if (!alive || !gatePasses)
        co_return;

    const std::exception_ptr failure =
        (co_await outcomeOfCall([&] { return options_.initServiceLocator(environment); })).error;
    if (!alive)
        co_return;
    if (failure) {
        devLog(u"❌ initServiceLocator fehlgeschlagen: "_s + describeError(failure));
        reportQuietly(failure);
        const bool repaired = co_await resetLocalDatabaseAndRetry();
        if (!alive)
            co_return;
        if (!repaired) {
            // The first error's text: the one that says what went wrong with the user's data.
            root_->runApp(new BootErrorApp(describeError(failure), options_.downloadPage));
            dismissSplash(root_->app());
            co_return;
        }
    }

    bindSalutationToLocalOffice(getIt());
    if (getIt().isRegistered<TrackingService>())
        detach(startTracking(getIt().getShared<TrackingService>()));
    runPracticeApp();
    // A device still reaching the practice's PostgreSQL directly works on for now; each start says where to go.
    if (ServerFunctionHost* host = functionHostOf(*environment.backend);
        host && host->sharesPractice() && getIt().isRegistered<ToastService>()) {
        devLog(u"ℹ️ "_s + QString::fromUtf8(kDirectDatabaseNotice));
        // The toast says it in short, so that it fits a toast's lines; the log keeps the whole notice.
        getIt().get<ToastService>().logWarning(
            root_->app(), u"Dieses Gerät nutzt noch die Datenbank direkt. Bitte auf den Praxisserver (lumrik-server://…) umstellen."_s);
    }
    auto* sessionListener = new SessionListener(environment.backend, getIt(), environment.preferences, this);
    sessionListener->setPublicConfigRefresh([] {
        if (getIt().isRegistered<PublicConfigService>())
            detach(getIt().get<PublicConfigService>().refresh());
    });
    detach(sessionListener->initSupabase());
}

QCoro::Task<bool> AppStart::versionGatePasses()
{
    const LifeGuard::Token alive = alive_.token();
    const auto gate = std::make_shared<ForceUpdateServiceImpl>(options_.environment.backend,
                                                               options_.environment.installedVersion);
    bool offline = false;
    try {
        offline = co_await options_.isOffline();
    } catch (...) {
        // Not known to be offline: the check is tried.
    }
    if (offline) {
        devLog(u"📴 Versions-Check beim Start übersprungen (offline)."_s);
    } else {
        try {
            co_await withTimeout(checkVersion(gate), kVersionCheckTimeout, *options_.environment.scheduler);
        } catch (...) {
            devLog(u"Versions-Check beim Start fehlgeschlagen: "_s + describeError(std::current_exception()));
        }
    }
    if (!alive)
        co_return false;
    if (!gate->updateRequired())
        co_return true;
    root_->runApp(new ForceUpdateApp(gate->message(), options_.downloadPage));
    dismissSplash(root_->app());
    co_return false;
}

QCoro::Task<bool> AppStart::resetLocalDatabaseAndRetry()
{
    const AppEnvironment environment = options_.environment;
    std::exception_ptr failure;
    try {
        resetLocalDatabaseFiles(DatabaseLocation{environment.databasesDirectory, environment.legacyDatabasePath});
        devLog(u"🧹 Lokale Datenbank zurueckgesetzt — zweiter Startversuch."_s);
        try {
            getIt().reset();
        } catch (...) {
            devLog(u"⚠️ getIt.reset() beim Neuversuch: "_s + describeError(std::current_exception()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            co_await options_.initServiceLocator(environment);
            co_return true;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    devLog(u"❌ Datenbank-Reset fehlgeschlagen: "_s + describeError(failure));
    reportQuietly(failure);
    co_return false;
}

void AppStart::runPracticeApp()
{
    const std::shared_ptr<BackendClient> client = options_.environment.backend;
    auto* rebirth = new AppRebirth([client](QWidget* parent) { return new PracticeApp(client, parent); });
    root_->runApp(rebirth);
    dismissSplash(rebirth);
}

void AppStart::dismissSplash(QWidget* frameWidget)
{
    if (messenger_)
        dismissMacOsSplash(*messenger_, frameWidget);
}
