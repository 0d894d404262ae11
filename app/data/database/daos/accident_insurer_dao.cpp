/*
 * Maps accident_insurer rows to AccidentInsurer objects and back and supplies the table's SQL.
 * Reading goes by column name, writing by position, so the column list in mapping() and the pushes
 * in writeRow must stay in the same order. The mapping and the statements are handed to EntityDao
 * together.
 */
#include "app/data/database/daos/accident_insurer_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

AccidentInsurer readRow(const SqlRow& row)
{
    AccidentInsurer e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.name = column::text(row, u"name"_s);
    e.ik = column::optionalText(row, u"ik"_s);
    e.street = column::optionalText(row, u"street"_s);
    e.houseNumber = column::optionalText(row, u"house_number"_s);
    e.zip = column::optionalText(row, u"zip"_s);
    e.city = column::optionalText(row, u"city"_s);
    e.email = column::optionalText(row, u"email"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

// Appends ten values in the column order of mapping(). Swapping two optional texts, say ik and
// street, would still compile and store each in the other's column.
void writeRow(const AccidentInsurer& e, SqlArgs& values)
{
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.ik));
    values.push_back(column::of(e.street));
    values.push_back(column::of(e.houseNumber));
    values.push_back(column::of(e.zip));
    values.push_back(column::of(e.city));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.deleted));
}

// "IS NOT TRUE" keeps rows whose deleted is 0 or NULL, where "= 0" would lose the NULL ones. The
// delete statements remove the row itself instead of setting the flag. deleteByIdsStart ends after
// the opening bracket; the id list and the closing bracket must be appended before it can run.
DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM accident_insurer WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM accident_insurer"_s,
        .observeById = u"SELECT * FROM accident_insurer WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM accident_insurer WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM accident_insurer WHERE id IN ("_s,
    };
}

} // namespace

// A new column has to be added to this list, to writeRow at the same position and to readRow.
const TableMapping<AccidentInsurer>& AccidentInsurerDao::mapping()
{
    static const TableMapping<AccidentInsurer> instance{
        u"accident_insurer"_s,
        {u"id"_s, u"office_id"_s, u"name"_s, u"ik"_s, u"street"_s, u"house_number"_s, u"zip"_s, u"city"_s,
         u"email"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

AccidentInsurerDao::AccidentInsurerDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

AccidentInsurerDao::~AccidentInsurerDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, AccidentInsurer);
