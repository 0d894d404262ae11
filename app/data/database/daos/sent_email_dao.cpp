/*
 * Supplies EntityDao with the SQL and row mapping for sent emails, without queries of its own.
 * Both lists come newest first by created_at, whether or not they include soft-deleted rows.
 */
#include "app/data/database/daos/sent_email_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // Designated initialisers must keep the field order of DaoStatements. The parent and pair
    // statements are left out and so stay empty, which marks those operations as not available for
    // this table.
    return {
        .getAll = u"SELECT * FROM sent_email WHERE deleted IS NOT TRUE ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM sent_email ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM sent_email WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM sent_email WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM sent_email WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<SentEmail>& SentEmailDao::mapping()
{
    static const TableMapping<SentEmail> instance = tableMapping(tableOf<SentEmail>());
    return instance;
}

SentEmailDao::SentEmailDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

SentEmailDao::~SentEmailDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, SentEmail);
