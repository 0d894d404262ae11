#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/services/sync/connectivity_service.h"
#include "platform/async/outcome.h"
#include "platform/connectivity/connectivity_probe.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/reactive/stream_controller.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class ConnectivityServiceImpl final : public ConnectivityService {
public:
    static constexpr std::chrono::seconds kPollInterval{15};

    // `backendReachability`: the backend's own word on whether its server answers (a practice server); while it
    // says no, the device counts as offline whatever the system says.
    ConnectivityServiceImpl(std::shared_ptr<ConnectivityProbe> probe, Scheduler& scheduler = Scheduler::system(),
                            AppLifecycle& lifecycle = AppLifecycle::instance(),
                            std::optional<Stream<bool>> backendReachability = std::nullopt);

    void init() override;
    Stream<bool> observeConnectivity() override;

    // Online when any result is other than none.
    static bool isOnline(const std::vector<ConnectivityResult>& results);

private:
    void onChanged(const std::vector<ConnectivityResult>& results);
    // One probe check: online or not, or the error the probe failed with.
    QCoro::Task<Outcome<bool>> checkOnline();
    QCoro::Task<void> initialCheck();
    QCoro::Task<void> poll();
    void emitValue(bool online);
    void onBackendReachability(bool reachable);
    bool combined(bool systemOnline) const { return systemOnline && backendReachable_; }

    std::shared_ptr<ConnectivityProbe> probe_;
    Scheduler& scheduler_;
    AppLifecycle& lifecycle_;
    StreamController<bool> controller_;
    Subscription changes_;
    std::optional<bool> lastValue_;
    std::optional<Stream<bool>> backendReachability_;
    bool backendReachable_ = true;
    std::optional<bool> lastSystemValue_;
    Subscription backendChanges_;
    // Never cancelled while the service lives (a process-wide singleton).
    Subscription pollTimer_;
    Subscription lifecycleObserver_;
    bool initialised_ = false;
};
