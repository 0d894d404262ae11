#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

HeilpraktikerServiceBlockItem readRow(const SqlRow& row)
{
    HeilpraktikerServiceBlockItem e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.blockId = column::integer(row, u"block_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.type = column::text(row, u"type"_s);
    e.code = column::text(row, u"code"_s);
    e.name = column::text(row, u"name"_s);
    e.priceCents = column::integer(row, u"price_cents"_s);
    e.isAnalog = column::flag(row, u"is_analog"_s);
    e.sortOrder = column::integer(row, u"sort_order"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const HeilpraktikerServiceBlockItem& e, SqlArgs& values)
{
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.blockId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.code));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.priceCents));
    values.push_back(column::of(e.isAnalog));
    values.push_back(column::of(e.sortOrder));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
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
    static const TableMapping<HeilpraktikerServiceBlockItem> instance{
        u"heilpraktiker_service_block_item"_s,
        {u"id"_s, u"block_id"_s, u"office_id"_s, u"type"_s, u"code"_s, u"name"_s, u"price_cents"_s, u"is_analog"_s,
         u"sort_order"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

HeilpraktikerServiceBlockItemDao::HeilpraktikerServiceBlockItemDao(
    const std::shared_ptr<SqliteConnection>& database, const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

HeilpraktikerServiceBlockItemDao::~HeilpraktikerServiceBlockItemDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, HeilpraktikerServiceBlockItem);
