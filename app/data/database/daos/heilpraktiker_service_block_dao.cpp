/*
 * Maps the four columns of heilpraktiker_service_block to a HeilpraktikerServiceBlock and back,
 * and holds the table's common SQL. A block's items are not loaded here; they live in
 * heilpraktiker_service_block_item and point back through block_id. Reading is by column name and
 * writing by position.
 */
#include "app/data/database/daos/heilpraktiker_service_block_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

HeilpraktikerServiceBlock readRow(const SqlRow& row)
{
    HeilpraktikerServiceBlock e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.name = column::text(row, u"name"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const HeilpraktikerServiceBlock& e, SqlArgs& values)
{
    // Name comes before office here, as in the column list of mapping(): id, name, office_id,
    // deleted. Changing the order in one place only would bind the name to office_id.
    values.reserve(4);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // Deleting a block with these statements names only this table. Its item rows are not
    // mentioned, so their removal has to be arranged elsewhere if it is wanted. ?1 is the block's
    // id.
    return {
        .getAll = u"SELECT * FROM heilpraktiker_service_block WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM heilpraktiker_service_block"_s,
        .observeById = u"SELECT * FROM heilpraktiker_service_block WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM heilpraktiker_service_block WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM heilpraktiker_service_block WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<HeilpraktikerServiceBlock>& HeilpraktikerServiceBlockDao::mapping()
{
    static const TableMapping<HeilpraktikerServiceBlock> instance{
        u"heilpraktiker_service_block"_s,
        {u"id"_s, u"name"_s, u"office_id"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

HeilpraktikerServiceBlockDao::HeilpraktikerServiceBlockDao(const std::shared_ptr<SqliteConnection>& database,
                                                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

HeilpraktikerServiceBlockDao::~HeilpraktikerServiceBlockDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, HeilpraktikerServiceBlock);
