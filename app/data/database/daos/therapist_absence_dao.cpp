#include "app/data/database/daos/therapist_absence_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

TherapistAbsence readRow(const SqlRow& row)
{
    TherapistAbsence e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.therapistId = column::integer(row, u"therapist_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.startDate = column::instant(row, u"start_date"_s);
    e.endDate = column::instant(row, u"end_date"_s);
    e.reason = column::text(row, u"reason"_s);
    e.status = column::optionalText(row, u"status"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const TherapistAbsence& e, SqlArgs& values)
{
    values.reserve(9);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.startDate));
    values.push_back(column::of(e.endDate));
    values.push_back(column::of(e.reason));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_absence WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_absence"_s,
        .deleteById = u"DELETE FROM therapist_absence WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_absence WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_absence WHERE therapist_id = ?1 AND deleted IS NOT TRUE"_s,
    };
}

} // namespace

const TableMapping<TherapistAbsence>& TherapistAbsenceDao::mapping()
{
    static const TableMapping<TherapistAbsence> instance{
        u"therapist_absence"_s,
        {u"id"_s, u"therapist_id"_s, u"office_id"_s, u"created_at"_s, u"start_date"_s, u"end_date"_s, u"reason"_s,
         u"status"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistAbsenceDao::TherapistAbsenceDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistAbsenceDao::~TherapistAbsenceDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistAbsence);
