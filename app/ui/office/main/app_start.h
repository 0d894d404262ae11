#pragma once

// The application's start, in this order: crash reporting (its start raced against 3 s), then once only:
// the desktop window, the backend client, the version gate, the services (with one repair that throws the
// local database away), the usage event "app_opened", the practice application, the splash hand-off, the
// notice of a device still connected to PostgreSQL directly and the sign-in listener. Whatever runs ends up in the AppRoot: the practice application, the forced-update
// page or the boot error.
//
// Everything the start stands on is injectable (AppStartOptions), so tests run the real sequence in
// temporary folders, on their own backend and on a fake clock.

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "app/data/di/app_environment.h"
#include "platform/async/life_guard.h"

class AppRoot;
class BinaryMessenger;
class QWidget;

// Shown once per start on a device that still connects to the practice's PostgreSQL database directly.
inline constexpr const char kDirectDatabaseNotice[] =
    "Dieses Gerät verbindet sich noch direkt mit der Datenbank der Praxis. Künftig teilt eine Praxis ihre Daten über "
    "den Praxisserver (lumrik-server): Bitte lass die Serveradresse dieses Geräts auf „lumrik-server://…“ umstellen.";

struct AppStartOptions {
    using AppRunner = std::function<QCoro::Task<void>()>;

    AppEnvironment environment;
    // The backend's built-in address and key; an empty address means the embedded backend.
    QString backendUrl;
    QString backendAnonKey;
    QString downloadPage;
    // Starts crash reporting, then runs the app runner; completes when the runner has.
    std::function<QCoro::Task<void>(AppRunner appRunner)> startCrashReporting;
    // Whether every connection the platform reports is "none". Empty: asks the platform.
    std::function<QCoro::Task<bool>()> isOffline;
    // Registers the services. Empty: initServiceLocator over the environment.
    std::function<QCoro::Task<void>(AppEnvironment environment)> initServiceLocator;

    // The program's: built-in configuration, the user's folders, the platform's connectivity.
    static AppStartOptions standard();
};

class AppStart final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCrashReportingWait{3};
    static constexpr std::chrono::seconds kVersionCheckTimeout{5};

    AppStart(AppStartOptions options, BinaryMessenger& messenger, AppRoot& root);
    ~AppStart() override;

    // The process entry: starts crash reporting with startAppOnce as its app runner, waits for that or
    // 3 s, whichever ends first, then calls startAppOnce itself. Never throws.
    QCoro::Task<void> main();
    // Runs the start-up the first time it is called; later calls do nothing.
    QCoro::Task<void> startAppOnce();

private:
    QCoro::Task<void> startCrashReportingOrLog();
    QCoro::Task<void> startApp();
    QCoro::Task<bool> versionGatePasses();
    // Deletes the local database files at both locations, resets the locator and registers again.
    QCoro::Task<bool> resetLocalDatabaseAndRetry();
    void runPracticeApp();
    void dismissSplash(QWidget* frameWidget);

    AppStartOptions options_;
    QPointer<BinaryMessenger> messenger_;
    QPointer<AppRoot> root_;
    bool started_ = false;
    LifeGuard alive_;
};
