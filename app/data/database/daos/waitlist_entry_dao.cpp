#include "app/data/database/daos/waitlist_entry_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM waitlist_entries WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM waitlist_entries"_s,
        .observeById = u"SELECT * FROM waitlist_entries WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM waitlist_entries WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM waitlist_entries WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<WaitlistEntry>& WaitlistEntryDao::mapping()
{
    static const TableMapping<WaitlistEntry> instance = tableMapping(tableOf<WaitlistEntry>());
    return instance;
}

WaitlistEntryDao::WaitlistEntryDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

WaitlistEntryDao::~WaitlistEntryDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, WaitlistEntry);
