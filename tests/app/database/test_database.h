#pragma once

// An encrypted local database in a temporary directory, opened the way the application opens it (the key
// set by the configure hook).
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/app_database.h"
#include "app/data/database/skarn/callback.h"
#include "app/data/database/skarn/migration.h"
#include "tests/app/database/database_test_support.h"

namespace lumrik::test {

inline const QString kTestDatabaseKey =
    QStringLiteral("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");

inline QCoro::Task<void> applyTestKey(SqliteConnection& database)
{
    database.execute(DatabaseKeyService::pragmaKeyStatement(kTestDatabaseKey));
    co_return;
}

inline Callback keyedCallback()
{
    Callback callback;
    callback.onConfigure = applyTestKey;
    return callback;
}

inline std::shared_ptr<AppDatabase> openDatabase(const QString& path, const std::vector<Migration>& migrations = {},
                                                 Callback callback = keyedCallback())
{
    return awaitTask(SkarnAppDatabase::databaseBuilder(path).addMigrations(migrations).addCallback(callback).build());
}

class TestDatabase {
public:
    TestDatabase() : path(dir.filePath(QStringLiteral("lumrik.db"))), db(openDatabase(path)) {}

    SqliteConnection& handle() { return *db->database(); }

    // Members are initialised in this order and destroyed in reverse: path needs dir, db needs
    // path, and db is released before QTemporaryDir deletes the directory.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<AppDatabase> db;
};

// The first value a live query emits.
template<class T>
T firstValue(const Stream<T>& stream)
{
    std::optional<T> value;
    // Later emissions are ignored. The subscription is declared after value, so it is destroyed
    // first and its callback does not outlive the variable it writes to.
    Subscription subscription = stream.listen([&](const T& v) {
        if (!value)
            value = v;
    });
    runUntil([&] { return value.has_value(); });
    if (!value)
        throw std::runtime_error("live query emitted nothing");
    return *value;
}

} // namespace lumrik::test
