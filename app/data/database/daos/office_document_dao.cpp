/*
 * Maps office_document rows to OfficeDocument values and back, and holds the table's common SQL.
 * Columns are read by name but written by position. The column list in mapping() is what gives
 * each written value its place.
 */
#include "app/data/database/daos/office_document_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

OfficeDocument readRow(const SqlRow& row)
{
    OfficeDocument e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.type = column::text(row, u"type"_s);
    e.title = column::text(row, u"title"_s);
    // File address and content are both optional and nothing here requires one of them, so a
    // document with neither can be read without complaint.
    e.fileUrl = column::optionalText(row, u"file_url"_s);
    e.content = column::optionalText(row, u"content"_s);
    // The version is text, so comparing two versions directly goes character by character: "10"
    // sorts before "9".
    e.version = column::text(row, u"version"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::instant(row, u"updated_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const OfficeDocument& e, SqlArgs& values)
{
    // The order must match mapping(): createdAt is the eighth value and updatedAt the ninth, as
    // are created_at and updated_at. Both timestamps are stored as the entity holds them; writing
    // a row does not refresh updatedAt, so the caller has to set it.
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.title));
    values.push_back(column::of(e.fileUrl));
    values.push_back(column::of(e.content));
    values.push_back(column::of(e.version));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // SELECT * loads the content column too, so listing the documents also fetches their full
    // text. Rows with a NULL deleted flag count as live.
    return {
        .getAll = u"SELECT * FROM office_document WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM office_document"_s,
        .observeById = u"SELECT * FROM office_document WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM office_document WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM office_document WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<OfficeDocument>& OfficeDocumentDao::mapping()
{
    static const TableMapping<OfficeDocument> instance{
        u"office_document"_s,
        {u"id"_s, u"office_id"_s, u"type"_s, u"title"_s, u"file_url"_s, u"content"_s, u"version"_s, u"created_at"_s,
         u"updated_at"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

OfficeDocumentDao::OfficeDocumentDao(const std::shared_ptr<SqliteConnection>& database,
                                     const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

OfficeDocumentDao::~OfficeDocumentDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, OfficeDocument);
