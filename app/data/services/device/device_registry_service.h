#pragma once

// One backend row per installation and practice (table "office_device"), refreshed by a heartbeat while
// the application runs, and remote sign-out: an administrator asks for a device to be signed out (the
// server function "revoke_device_session" sets `sign_out_requested_at` on its row), and that device, at
// its next heartbeat or through the realtime update of its own row, marks the request done and signs
// itself out.
//
// Created through create() (shared): the timers, the lifecycle observer and the realtime callback hold it
// weakly, and the heartbeats they start keep it alive until they end.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/office_device.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/live_select.h"
#include "platform/lifecycle/app_lifecycle.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class OfficeIdSource;
class Preferences;

class DeviceRegistryService : public std::enable_shared_from_this<DeviceRegistryService> {
public:
    static const QString kDeviceKeyPreference; // "office_device_key"
    static constexpr int kDeviceKeyLength = 32;
    static constexpr std::chrono::minutes kHeartbeatInterval{5};
    static constexpr std::chrono::seconds kRetryDelay{10};

    // What the registry needs of the platform and of access control.
    struct Environment {
        // The computer's name; by default the host name.
        std::function<QString()> hostName;
        // The application's version; by default the one the application object reports.
        std::function<QString()> appVersion;
        // Whether the application has a window to navigate in; a remote sign-out signs out only then.
        std::function<bool()> hasNavigatorContext;
        // The full sign-out of access control with the given backend sign-out scope.
        std::function<QCoro::Task<void>(SignOutScope)> signOut;
    };

    static std::shared_ptr<DeviceRegistryService> create(std::shared_ptr<BackendClient> client,
                                                         std::shared_ptr<Preferences> preferences,
                                                         std::shared_ptr<OfficeIdSource> office,
                                                         Environment environment = {},
                                                         Clock& clock = Clock::system(),
                                                         Scheduler& scheduler = Scheduler::system(),
                                                         AppLifecycle& lifecycle = AppLifecycle::instance());
    ~DeviceRegistryService();
    DeviceRegistryService(const DeviceRegistryService&) = delete;
    DeviceRegistryService& operator=(const DeviceRegistryService&) = delete;

    // Without a signed-in session, or when started already, nothing. Otherwise: observes the application's
    // lifecycle, runs one heartbeat, then one every 5 minutes, and listens for a remote sign-out.
    QCoro::Task<void> ensureStarted();
    // One registration pass; never fails (failures are logged). Keeps the registry alive until it ends.
    QCoro::Task<void> heartbeat();
    // The device key: 32 characters of a-z and 0-9, made once per installation and kept in the
    // preferences under "office_device_key" (a missing or empty value is replaced).
    QString deviceKey();
    // The host name, trimmed; empty when it cannot be read.
    QString deviceName() const;
    static QString platformLabel();

    // The practice's devices, live, the one seen last first.
    Stream<std::vector<OfficeDevice>> observeOfficeDevices(qint64 officeId);
    // Deletes the device's row; false (logged) on failure.
    QCoro::Task<bool> removeDevice(OfficeDevice device);
    // Asks the backend to sign the device out: (accepted, sessions revoked).
    QCoro::Task<std::pair<bool, bool>> requestSignOut(OfficeDevice device);
    // Sets `sign_out_at` of this device's row of the current practice (signed in only; failures logged).
    QCoro::Task<void> markSignedOut();
    // Ends the timers, the lifecycle observer and the sign-out channel.
    QCoro::Task<void> stop();
    // A resume runs a heartbeat while started.
    void didChangeAppLifecycleState(AppLifecycleState state);

    bool isStarted() const { return started_; }

private:
    DeviceRegistryService(std::shared_ptr<BackendClient> client, std::shared_ptr<Preferences> preferences,
                          std::shared_ptr<OfficeIdSource> office, Environment environment, Clock& clock,
                          Scheduler& scheduler, AppLifecycle& lifecycle);

    static QCoro::Task<void> handleRealtimeRow(std::shared_ptr<DeviceRegistryService> self, Row row);
    void listenForSignOut();
    QCoro::Task<void> handleRow(Row row);
    void scheduleRetry();
    // {"sign_out_at": now}. (Rows are built outside co_await expressions: g++ 12 rejects an initializer
    // list there.)
    Row signedOutNow() const;
    // Sets `sign_out_at` of the device's row of the practice; throws what the backend threw.
    QCoro::Task<void> writeSignedOut(QString key, qint64 officeId);

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<OfficeIdSource> office_;
    Environment environment_;
    Clock& clock_;
    Scheduler& scheduler_;
    AppLifecycle& lifecycle_;

    Subscription heartbeatTimer_;
    Subscription retryTimer_;
    Subscription lifecycleObserver_;
    std::shared_ptr<RealtimeChannel> signOutChannel_;
    std::optional<QString> deviceKey_;
    bool started_ = false;
    bool signingOut_ = false;
    // During a remote sign-out: its own write of `sign_out_at` went through.
    bool signOutWritten_ = false;
};
