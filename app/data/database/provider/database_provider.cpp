#include "app/data/database/provider/database_provider.h"

#include <optional>
#include <utility>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/app_database.h"
#include "app/data/database/migrations/app_migrations.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> configureDatabaseConnection(SqliteConnection& database, QString key)
{
    database.execute(DatabaseKeyService::pragmaKeyStatement(key));
    database.execute(u"PRAGMA journal_mode=WAL;"_s);
    database.execute(u"PRAGMA busy_timeout=5000;"_s);
    co_return;
}

QCoro::Task<std::shared_ptr<AppDatabase>> provideDatabase(std::shared_ptr<DatabaseKeyService> keyService,
                                                          DatabaseLocation location)
{
    const QString path = resolveDatabasePath(location);
    const QString key = DatabaseKeyService::key();
    // The old device key is read only for a file the app key cannot open: a fresh installation has no such
    // key, and a keyring without the entry would only fill the log with a warning at every start.
    std::optional<QString> legacyKey;
    if (needsAnotherKey(path, key))
        legacyKey = co_await keyService->legacyDeviceKey();

    const bool ready = prepareDatabaseFile(path, key, legacyKey);
    if (ready && legacyKey)
        co_await keyService->forgetLegacyDeviceKey();
    devLog(ready ? u"🔐 Lokale Datenbank wird verschluesselt geoeffnet."_s
                 : u"🧹 Lokale Datenbank passt nicht zum Schluessel — sie wird neu aufgebaut."_s);

    Callback callback;
    callback.onConfigure = [key](SqliteConnection& database) { return configureDatabaseConnection(database, key); };
    co_return co_await SkarnAppDatabase::databaseBuilder(path).addMigrations(appMigrations()).addCallback(callback).build();
}
