#pragma once

// The sync orchestrator. It decides when the per-table machinery of the generic services runs and in
// which combination; the tables themselves are loaded and subscribed by those services.
//
// Decided: collaborators are looked up in the service locator when they are used (the practice service and
// the generic services exist only after the database opened), except the sync state, progress and
// import-mode services, which the constructor takes. Time, timers, the application lifecycle and the
// navigator context come in from outside so that tests drive them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/services/sync/subscription_service.h"
#include "platform/async/shared_task.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class ImportModeService;
class NavigatorKey;
class OfficeService;
class ServiceLocator;
class SyncProgressService;
class SyncStateService;

ServiceLocator& getIt();

class SubscriptionServiceServiceImpl final : public SubscriptionService {
public:
    static constexpr std::chrono::minutes kResumeResyncInterval{15};
    static constexpr std::chrono::hours kFullSyncInterval{24 * 7};
    static constexpr std::chrono::milliseconds kSlowLoadDelay{1500};
    static constexpr std::chrono::seconds kLoadCombineDebounce{2};

    // Sync-state keys of the orchestrator.
    static const QString kGlobalKey;    // "__global__": last run in which a step succeeded
    static const QString kFullSyncKey;  // "__full_sync__": last full run
    static const QString kDataResetKey; // "__data_reset__": the practice's data reset acted upon

    // Takes the sync state, progress and import-mode services from `locator`, observes `lifecycle` and
    // the import mode, and starts the realtime channels and the connectivity watch.
    explicit SubscriptionServiceServiceImpl(ServiceLocator& locator = getIt(), Clock& clock = Clock::system(),
                                            Scheduler& scheduler = Scheduler::system(),
                                            AppLifecycle& lifecycle = AppLifecycle::instance(),
                                            NavigatorKey* navigator = nullptr);
    ~SubscriptionServiceServiceImpl() override;

    QCoro::Task<void> initialLoad() override;
    QCoro::Task<void> forceFullResync() override;
    void resetInitialBaseLoad() override;
    ValueNotifier<bool>& initialBaseLoadDone() override { return initialBaseLoadDone_; }

    void didChangeAppLifecycleState(AppLifecycleState state);

private:
    struct Run;
    struct Step {
        QString label;
        std::function<QCoro::Task<bool>()> load;
    };

    void initializeServices();
    void startRealtimeSubscriptions(bool force = false);
    QCoro::Task<void> pauseRealtimeSubscriptions();
    void onConnectivity(bool online);
    QCoro::Task<void> resyncAfterConnectivityRestore();
    QCoro::Task<void> resubscribeOnResume();
    void onImportModeChanged();

    QCoro::Task<void> forgetWhenDone(SharedTask<void> running, quint64 generation);
    QCoro::Task<void> runInitialLoad();
    QCoro::Task<bool> isImportRunning(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run);
    QCoro::Task<bool> consumeDataResetFlag(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run);
    QCoro::Task<bool> neverSyncedBefore();
    std::vector<Step> buildSteps(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run);
    // The practice row from the backend, at most one successful load per run.
    static QCoro::Task<std::optional<qint64>> loadOfficeOnce(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run);
    static QCoro::Task<bool> loadOffice(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run);
    QCoro::Task<void> runStep(Step step, std::shared_ptr<Run> run);
    QCoro::Task<void> startRowBasedProgress(std::shared_ptr<Run> run);
    QCoro::Task<void> openOverlayForSlowLoad(std::shared_ptr<Run> run);
    QCoro::Task<qint64> sumRemoteRows(bool includeHardDeleteTables);
    void installRowProgressHook(std::shared_ptr<Run> run);
    QCoro::Task<void> ensureDefaultEmailTemplates(std::shared_ptr<OfficeService> office);
    void finishRun(const std::shared_ptr<Run>& run, std::shared_ptr<OfficeService> office);
    bool hasSession() const;
    void showFailureToast(const QStringList& failures);

    ServiceLocator& locator_;
    Clock& clock_;
    Scheduler& scheduler_;
    NavigatorKey* navigator_;

    ValueNotifier<bool> initialBaseLoadDone_{false};
    bool resumeInProgress_ = false;
    bool wasInBackground_ = false;
    std::optional<DateTime> lastInitialLoadAt_;
    std::shared_ptr<SyncStateService> syncState_;
    std::shared_ptr<SyncProgressService> progress_;
    std::shared_ptr<ImportModeService> importMode_;
    bool forceProgressOverlay_ = false;
    std::optional<SharedTask<void>> inFlightLoad_;
    quint64 loadGeneration_ = 0;

    std::optional<bool> lastOnline_;
    Subscription lifecycleObserver_;
    Subscription importModeListener_;
    Subscription connectivityListener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
