#pragma once

// The whole synchronisation stack of one device as the start-up registers it, over the embedded backend
// and a real encrypted local database on the fake clock: the generic services, the practice service, the
// sync progress, import-mode and connectivity services (the last on a fake probe), the details service and
// a recording toast service over the screen the user is on. start() creates the orchestrator, as the
// service registration does.

#include <memory>
#include <vector>

#include <QWidget>

#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/sync/connectivity_service_impl.h"
#include "app/data/services/sync/import_mode_service_impl.h"
#include "app/data/services/sync/subscription_service_service_impl.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "platform/reactive/stream_controller.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/fake_connectivity_probe.h"
#include "tests/app/sync/sync_world.h"

namespace sync_test {

struct OrchestratorWorld : SyncWorld {
    AppLifecycle lifecycle;
    QWidget screen; // where the user is, for toasts
    DialogParent pages;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<FakeConnectivityProbe> probe = std::make_shared<FakeConnectivityProbe>();
    std::shared_ptr<SyncProgressService> progress = std::make_shared<SyncProgressService>();
    std::shared_ptr<ImportModeServiceImpl> importMode = std::make_shared<ImportModeServiceImpl>(client, clock, scheduler);
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = daoOf(database.db, &AppDatabase::officeDao),
                                        .userProfileDao = daoOf(database.db, &AppDatabase::userProfileDao),
                                        .entities = unowned(entities)},
        clock, scheduler);
    std::shared_ptr<UniversalDetailsService> details = std::make_shared<UniversalDetailsService>(scheduler);
    std::shared_ptr<ConnectivityServiceImpl> connectivity = std::make_shared<ConnectivityServiceImpl>(probe, scheduler, lifecycle);
    std::unique_ptr<SubscriptionServiceServiceImpl> orchestrator;

    // Every state the overlay went through.
    std::vector<SyncProgressState> overlay;
    Subscription overlayWatch = progress->addListener([this] { overlay.push_back(progress->state()); });

    OrchestratorWorld(backend_test::BackendKind kind = backend_test::BackendKind::Local) : SyncWorld(kind)
    {
        pages.setCurrent(&screen);
    }

    ~OrchestratorWorld()
    {
        orchestrator.reset();
        // Channels and timers of the generic services end with them; let their last removals go out.
        lumrik::test::drainEvents();
    }

    void start()
    {
        SubscriptionServiceServiceImpl::Dependencies dependencies{
            .client = client,
            .database = database.db,
            .syncState = syncState,
            .progress = progress,
            .importMode = importMode,
            .connectivity = connectivity,
            .office = office,
            .entities = unowned(entities),
            .links = unowned(links),
            .children = unowned(children),
            .details = details,
            .showPartialLoadMessage = warningOnCurrentPage(toasts, pages),
        };
        orchestrator = std::make_unique<SubscriptionServiceServiceImpl>(std::move(dependencies), clock, scheduler, lifecycle);
        scheduler.flush();
    }

    void initialLoad() { run(orchestrator->initialLoad()); }

    // Lets time pass on the clock alone (no timer fires); the session is refreshed as the client would.
    void passTime(std::chrono::microseconds duration)
    {
        clock.advanceMicros(duration.count());
        run(client->refreshSession());
    }

    // Sets an orchestrator marker (or a table's sync state) directly.
    void setMarker(const QString& key, DateTime time) { run(syncState->setLastSync(key, time)); }

    QStringList toastsShown() const
    {
        QStringList shown;
        for (const QString& toast : toasts->shown)
            shown << toast;
        return shown;
    }

    // The tables whose channel was opened, in order, since the log was last cleared.
    QStringList subscribedTables() const
    {
        QStringList tables;
        static const QString prefix = QStringLiteral("📡 Subscribing to realtime changes for ");
        for (const QString& line : linesStartingWith(prefix))
            tables << line.mid(prefix.size()).chopped(3);
        return tables;
    }

    int loadRuns() const { return int(linesStartingWith(QStringLiteral("STEP 1: Loading base data...")).size()); }

    // Whether the user's last select of `table` was incremental (filtered on updated_at).
    bool lastSelectWasIncremental(const QString& table) const
    {
        std::optional<bool> incremental;
        for (const TableRequest& request : requestsTo(table)) {
            if (request.method != TableMethod::Select || request.headOnly)
                continue;
            incremental = std::any_of(request.filters.begin(), request.filters.end(),
                                      [](const Filter& f) { return f.column == QStringLiteral("updated_at"); });
        }
        return incremental.value_or(false);
    }
};

} // namespace sync_test
