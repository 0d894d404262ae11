#pragma once

// The sync orchestrator. It decides when the per-table machinery of the generic services runs and in
// which combination; the tables themselves are loaded and subscribed by those services.
//
// Decided: every collaborator comes in through the constructor; the orchestrator is built last among the
// services it drives. Time, timers, the application lifecycle and where the partial-load message goes
// come in from outside so that tests drive them.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/services/sync/subscription_service.h"
#include "platform/async/life_guard.h"
#include "platform/async/shared_task.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class AppDatabase;
class BackendClient;
class ConnectivityService;
class ImportModeService;
class OfficeService;
class SyncProgressService;
class SyncStateService;
class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;
class UniversalOneToManyService;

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

    struct Dependencies {
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<AppDatabase> database;
        std::shared_ptr<SyncStateService> syncState;
        std::shared_ptr<SyncProgressService> progress;
        std::shared_ptr<ImportModeService> importMode;
        std::shared_ptr<ConnectivityService> connectivity;
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<UniversalOneToManyService> children;
        // Optional: whose combine window a load run raises.
        std::shared_ptr<UniversalDetailsService> details;
        // Shows the German partial-load message to the user (where the user is); empty: shown nowhere.
        std::function<void(const QString& message)> showPartialLoadMessage;
    };

    // Observes `lifecycle` and the import mode, and starts the realtime channels and the connectivity watch.
    explicit SubscriptionServiceServiceImpl(Dependencies dependencies, Clock& clock = Clock::system(),
                                            Scheduler& scheduler = Scheduler::system(),
                                            AppLifecycle& lifecycle = AppLifecycle::instance());
    ~SubscriptionServiceServiceImpl() override;

    QCoro::Task<void> initialLoad() override;
    QCoro::Task<void> restartAfterSignIn() override;
    QCoro::Task<void> forceFullResync() override;
    void resetInitialBaseLoad() override;
    ValueNotifier<bool>& initialBaseLoadDone() override { return initialBaseLoadDone_; }

    void didChangeAppLifecycleState(AppLifecycleState state);

private:
    struct Run;
    struct Step {
        QString label;
        QString table; // the local table the step loads
        std::function<QCoro::Task<bool>()> load;
    };

    void initializeServices();
    void startRealtimeSubscriptions(bool force = false);
    QCoro::Task<void> pauseRealtimeSubscriptions();
    void onConnectivity(bool online);
    void onChannelRecovered(const QString& table);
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
    void setRowsLoadedHook(const std::function<void(const QString&, qint64)>& hook);

    Dependencies deps_;
    Clock& clock_;
    Scheduler& scheduler_;

    ValueNotifier<bool> initialBaseLoadDone_{false};
    bool resumeInProgress_ = false;
    bool wasInBackground_ = false;
    std::optional<DateTime> lastInitialLoadAt_;
    // Short names for the three the load path uses most.
    std::shared_ptr<SyncStateService> syncState_;
    std::shared_ptr<SyncProgressService> progress_;
    std::shared_ptr<ImportModeService> importMode_;
    bool forceProgressOverlay_ = false;
    std::optional<SharedTask<void>> inFlightLoad_;
    quint64 loadGeneration_ = 0;

    std::optional<bool> lastOnline_;
    // The session the channels last joined under; a sign-in under another one joins them anew.
    QString channelsToken_;
    Subscription lifecycleObserver_;
    Subscription importModeListener_;
    Subscription connectivityListener_;
    Subscription channelResyncTimer_;
    LifeGuard alive_;
};
