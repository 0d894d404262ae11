/*
 * Builds the environment for the installed program or for one below a given folder. Both fill in
 * the paths, the secret store, the preferences and the version, and leave the backend and
 * messenger empty and the clock and scheduler at their defaults.
 */
#include "app/data/di/app_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/data/database/database_file.h"
#include "platform/prefs/qsettings_preferences.h"
#include "platform/secure/keychain_secure_store.h"

AppEnvironment AppEnvironment::standard()
{
    AppEnvironment environment;
    environment.dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const DatabaseLocation database = DatabaseLocation::standard();
    environment.databasesDirectory = database.databasesDirectory;
    environment.legacyDatabasePath = database.legacyPath;
    // The keyring entry name older releases stored their device key under.
    environment.secureStore = std::make_shared<KeychainSecureStore>(QStringLiteral("flutter_secure_storage_service"));
    environment.preferences = std::make_shared<QSettingsPreferences>();
    // Copied now, so a version set on the application later is not seen.
    environment.installedVersion = QCoreApplication::applicationVersion();
    return environment;
}

AppEnvironment AppEnvironment::inDirectory(const QString& root)
{
    AppEnvironment environment;
    // QDir only joins the paths here; no folder is created.
    const QDir dir(root);
    environment.dataDirectory = dir.filePath(QStringLiteral("data"));
    environment.databasesDirectory = dir.filePath(QStringLiteral("data/databases"));
    // This field names the file itself, not its folder, hence the file name at the end.
    environment.legacyDatabasePath = dir.filePath(QStringLiteral("legacy/.lumrik/skarn/databases/")) + kDatabaseFileName;
    environment.secureStore = std::make_shared<InMemorySecureStore>();
    environment.preferences = std::make_shared<QSettingsPreferences>(dir.filePath(QStringLiteral("config/preferences.ini")));
    environment.installedVersion = QCoreApplication::applicationVersion();
    return environment;
}
