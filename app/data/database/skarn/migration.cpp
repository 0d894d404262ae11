/*
 * Keeps a schema step's versions and function; the function sits behind a shared pointer, whose
 * address is what makes copies compare equal.
 */
#include "app/data/database/skarn/migration.h"

#include <utility>

Migration::Migration(int startVersion, int endVersion, Migrate migrate)
    : startVersion_(startVersion), endVersion_(endVersion),
      migrate_(std::make_shared<const Migrate>(std::move(migrate)))
{
}

QString Migration::toString() const
{
    return QStringLiteral("Migration{startVersion: %1, endVersion: %2, migrate: (SqliteConnection) => Task<void>}")
        .arg(startVersion_)
        .arg(endVersion_);
}
