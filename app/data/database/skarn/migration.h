#pragma once

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QString>

class SqliteConnection;

// One schema step from `startVersion` to `endVersion`. Two migrations are equal when both versions match
// and they share the same migrate function (copies of one migration are equal; two separately written
// functions are not, even when they do the same).
class Migration {
public:
    using Migrate = std::function<QCoro::Task<void>(SqliteConnection& database)>;

    Migration(int startVersion, int endVersion, Migrate migrate);

    int startVersion() const { return startVersion_; }
    int endVersion() const { return endVersion_; }
    QCoro::Task<void> migrate(SqliteConnection& database) const { return (*migrate_)(database); }

    // "Migration{startVersion: 39, endVersion: 40, migrate: (SqliteConnection) => Task<void>}"
    QString toString() const;

    friend bool operator==(const Migration& a, const Migration& b)
    {
        return a.startVersion_ == b.startVersion_ && a.endVersion_ == b.endVersion_ && a.migrate_ == b.migrate_;
    }
    friend size_t qHash(const Migration& migration, size_t seed = 0)
    {
        return qHashMulti(seed, migration.startVersion_, migration.endVersion_, migration.migrate_.get());
    }

private:
    int startVersion_;
    int endVersion_;
    std::shared_ptr<const Migrate> migrate_;
};
