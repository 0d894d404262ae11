/*
 * Gives access to the items of a service block as child rows of that block. OneToManyDao receives
 * the row mapping, derived from the table description, and the SQL below.
 */
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // byParentId takes the block's id as ?1 and returns only its live items. observeById is left
    // out and so keeps its default value. Unlike IS NOT TRUE, the test deleted = 0 also drops rows
    // whose flag is NULL.
    return {
        .getAll = u"SELECT * FROM heilpraktiker_service_block_item WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM heilpraktiker_service_block_item"_s,
        .deleteById = u"DELETE FROM heilpraktiker_service_block_item WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM heilpraktiker_service_block_item WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM heilpraktiker_service_block_item WHERE block_id = ?1 AND deleted = 0"_s,
    };
}

} // namespace

const TableMapping<HeilpraktikerServiceBlockItem>& HeilpraktikerServiceBlockItemDao::mapping()
{
    static const TableMapping<HeilpraktikerServiceBlockItem> instance = tableMapping(tableOf<HeilpraktikerServiceBlockItem>());
    return instance;
}

HeilpraktikerServiceBlockItemDao::HeilpraktikerServiceBlockItemDao(
    const std::shared_ptr<SqliteConnection>& database, const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

HeilpraktikerServiceBlockItemDao::~HeilpraktikerServiceBlockItemDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, HeilpraktikerServiceBlockItem);
