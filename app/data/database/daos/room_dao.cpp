/*
 * Maps rooms to and from their table by hand and passes that mapping and the SQL texts to
 * EntityDao. Rows are read by column name but written by position, so a new column has to be added
 * to the reader, the writer and the column list together.
 */
#include "app/data/database/daos/room_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Room readRow(const SqlRow& row)
{
    Room e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.name = column::text(row, u"name"_s);
    // This column is spelled in camel case in the table, and the name here must match the one
    // listed in mapping().
    e.officeId = column::integer(row, u"officeId"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Room& e, SqlArgs& values)
{
    // Four values in the order of the column list in mapping(): id, name, officeId, deleted.
    values.reserve(4);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM room WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM room"_s,
        .observeById = u"SELECT * FROM room WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM room WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM room WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Room>& RoomDao::mapping()
{
    static const TableMapping<Room> instance{
        u"room"_s,
        {u"id"_s, u"name"_s, u"officeId"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

RoomDao::RoomDao(const std::shared_ptr<SqliteConnection>& database,
                 const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

RoomDao::~RoomDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Room);
