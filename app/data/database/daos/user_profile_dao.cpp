/*
 * Sets up the user profile table for the entity base and adds a lookup by uuid, once as a single
 * result and once as a stream. Both use the same SQL and row reader.
 */
#include "app/data/database/daos/user_profile_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM user_profile"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM user_profile"_s,
        .observeById = u"SELECT * FROM user_profile WHERE id = ?1"_s,
        .deleteById = u"DELETE FROM user_profile WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM user_profile WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<UserProfile>& UserProfileDao::mapping()
{
    static const TableMapping<UserProfile> instance = tableMapping(tableOf<UserProfile>());
    return instance;
}

UserProfileDao::UserProfileDao(const std::shared_ptr<SqliteConnection>& database,
                               const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

UserProfileDao::~UserProfileDao() = default;

namespace {
// LIMIT 1 yields at most one row even if a uuid occurs twice; which one is then left open, as
// there is no ORDER BY.
const QString kByUuid = u"SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1"_s;
} // namespace

QCoro::Task<std::optional<UserProfile>> UserProfileDao::findByUuid(QString uuid)
{
    // Nothing is awaited here, so the query finishes before the task is handed back.
    co_return queryAdapter_.querySync(kByUuid, mapping_.read, {uuid});
}

Stream<std::optional<UserProfile>> UserProfileDao::observeByUuid(QString uuid)
{
    return queryAdapter_.queryStream(kByUuid, mapping_.read, mapping_.table, {uuid});
}

LUMRIK_DAO_INSTANTIATE(Entity, UserProfile);
