#include "app/data/database/daos/complaint_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Complaint readRow(const SqlRow& row)
{
    Complaint e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.description = column::text(row, u"description"_s);
    e.complaintDuration = column::text(row, u"complaint_duration"_s);
    e.painLevel = column::optionalInteger(row, u"pain_level"_s);
    e.painCharacter = column::stringList(row, u"pain_character"_s);
    e.data = column::jsonMap(row, u"data"_s);
    e.isCompleted = column::flag(row, u"is_completed"_s);
    e.operated = column::flag(row, u"operated"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::optionalInstant(row, u"updated_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Complaint& e, SqlArgs& values)
{
    values.reserve(13);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.description));
    values.push_back(column::of(e.complaintDuration));
    values.push_back(column::of(e.painLevel));
    values.push_back(column::of(e.painCharacter));
    values.push_back(column::of(e.data));
    values.push_back(column::of(e.isCompleted));
    values.push_back(column::of(e.operated));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM pain_areas WHERE deleted = 0 ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM pain_areas ORDER BY created_at DESC"_s,
        .observeById = u"SELECT * FROM pain_areas WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM pain_areas WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM pain_areas WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Complaint>& ComplaintDao::mapping()
{
    static const TableMapping<Complaint> instance{
        u"pain_areas"_s,
        {u"id"_s, u"patient_id"_s, u"office_id"_s, u"description"_s, u"complaint_duration"_s, u"pain_level"_s,
         u"pain_character"_s, u"data"_s, u"is_completed"_s, u"operated"_s, u"created_at"_s, u"updated_at"_s,
         u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

ComplaintDao::ComplaintDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

ComplaintDao::~ComplaintDao() = default;

Stream<std::vector<Complaint>> ComplaintDao::observeByPatientId(qint64 patientId)
{
    return queryAdapter_.queryListStream(
        u"SELECT * FROM pain_areas WHERE patient_id = ?1 AND deleted = 0 ORDER BY created_at DESC"_s, mapping_.read,
        mapping_.table, {patientId});
}

LUMRIK_DAO_INSTANTIATE(Entity, Complaint);
