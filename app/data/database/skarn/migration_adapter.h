#pragma once

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/database/skarn/migration.h"

class SqliteConnection;

class MigrationAdapter {
public:
    // Runs, one after the other and in ascending start version, the migrations that start at or above
    // `startVersion`. When none is left, or the last one does not end at `endVersion`, it fails with a
    // StateError before running any. Gaps and overlaps between steps are not checked.
    static QCoro::Task<void> runMigrations(std::shared_ptr<SqliteConnection> database, int startVersion, int endVersion,
                                           std::vector<Migration> migrations);
};
