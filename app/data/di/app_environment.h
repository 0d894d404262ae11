#pragma once

// What the start-up and the services stand on: folders, secret storage, the backend client, time and the
// installed version. The program uses standard(); tests give temporary folders, an in-memory secret
// store, their own backend and a fake clock, and run the real start-up on them.

#include <memory>

#include <QPointer>
#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/channels/binary_messenger.h"
#include "platform/prefs/preferences.h"
#include "platform/secure/secure_store.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

struct AppEnvironment {
    // The application's data folder; the embedded backend keeps its files in "backend" below it.
    QString dataDirectory;
    // The local database's folder ("databases") and where older releases kept the file.
    QString databasesDirectory;
    QString legacyDatabasePath;
    // Secret storage for the older per-device database key.
    std::shared_ptr<SecureStore> secureStore;
    // The device's preferences (the device key among them).
    std::shared_ptr<Preferences> preferences;
    // Made by the start-up before the services (initBackendClient) unless given.
    std::shared_ptr<BackendClient> backend;
    Clock* clock = &Clock::system();
    Scheduler* scheduler = &Scheduler::system();
    // The installed version as the package information tells it.
    QString installedVersion;
    // The runner's line to its device plug-ins; set by the start-up before the services. Empty (tests,
    // no runner): the device clients act as on a platform without the channel.
    QPointer<BinaryMessenger> messenger;

    // The user's own folders, the platform keyring entry "flutter_secure_storage_service", the preferences
    // file in the user's config folder, the system clock and the application object's version. Needs the
    // application object.
    static AppEnvironment standard();
    // dataDirectory, the database folders (the legacy path too) and "config/preferences.ini" under `root`,
    // an in-memory secret store; everything else as in standard().
    static AppEnvironment inDirectory(const QString& root);
};
