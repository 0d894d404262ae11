/*
 * Selects and orders the schema steps, then runs them in turn on one connection.
 */
#include "app/data/database/skarn/migration_adapter.h"

#include <algorithm>

#include "app/data/database/skarn/sqlite_connection.h"
#include "platform/errors/errors.h"

QCoro::Task<void> MigrationAdapter::runMigrations(std::shared_ptr<SqliteConnection> database, int startVersion,
                                                  int endVersion, std::vector<Migration> migrations)
{
    std::vector<Migration> steps;
    for (const Migration& migration : migrations) {
        if (migration.startVersion() >= startVersion)
            steps.push_back(migration);
    }
    // Steps with the same start version keep the order in which they were given.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Migration& a, const Migration& b) { return a.startVersion() < b.startVersion(); });
    // Checked before the first step runs: from 39 to 41, steps 40-41 and 39-40 sort to 39-40,
    // 40-41, and the last ends at 41.
    if (steps.empty() || steps.back().endVersion() != endVersion)
        throw StateError(QStringLiteral("There is no migration supplied to update the database to the current "
                                        "version. Aborting the migration."));
    for (const Migration& step : steps)
        co_await step.migrate(*database);
}
