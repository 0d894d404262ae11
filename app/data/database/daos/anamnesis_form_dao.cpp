/*
 * Maps anamnesis_form rows to AnamnesisForm objects and back and supplies the table's SQL. Values
 * are read by column name but written by position, which ties the push order in writeRow to the
 * column list in mapping(). Both row functions travel inside the mapping, which is handed to
 * EntityDao with the statements.
 */
#include "app/data/database/daos/anamnesis_form_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

AnamnesisForm readRow(const SqlRow& row)
{
    AnamnesisForm e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.name = column::text(row, u"name"_s);
    // The form's fields stay plain text here; nothing in this mapping parses them, so malformed
    // content does not show up at this point.
    e.fields = column::text(row, u"fields"_s);
    e.showComplaints = column::flag(row, u"show_complaints"_s);
    e.defaultForType = column::optionalText(row, u"default_for_type"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::instant(row, u"updated_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

// Nine values, in the column order of mapping(). Neighbours of the same type, such as name and
// fields or createdAt and updatedAt, can be swapped without a compile error.
void writeRow(const AnamnesisForm& e, SqlArgs& values)
{
    values.reserve(9);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.fields));
    values.push_back(column::of(e.showComplaints));
    values.push_back(column::of(e.defaultForType));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.deleted));
}

// Rows with deleted NULL count as present, since "IS NOT TRUE" drops only a true flag.
// deleteByIdsStart is an unfinished statement that needs its ids and closing bracket appended.
DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM anamnesis_form WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM anamnesis_form"_s,
        .observeById = u"SELECT * FROM anamnesis_form WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM anamnesis_form WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM anamnesis_form WHERE id IN ("_s,
    };
}

} // namespace

// The mapping is built once, on the first call, and the same object is returned from then on.
const TableMapping<AnamnesisForm>& AnamnesisFormDao::mapping()
{
    static const TableMapping<AnamnesisForm> instance{
        u"anamnesis_form"_s,
        {u"id"_s, u"office_id"_s, u"name"_s, u"fields"_s, u"show_complaints"_s, u"default_for_type"_s,
         u"created_at"_s, u"updated_at"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

AnamnesisFormDao::AnamnesisFormDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

AnamnesisFormDao::~AnamnesisFormDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, AnamnesisForm);
