#include "app/data/database/daos/therapist_shift_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
TherapistShift readRow(const SqlRow& row)
{
    TherapistShift e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s).toUtc();
    e.therapistId = column::integer(row, u"therapist_id"_s);
    e.date = column::instant(row, u"date"_s);
    e.startTime = column::timeOfDay(row, u"start_time"_s);
    e.endTime = column::timeOfDay(row, u"end_time"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    return e;
}

void writeRow(const TherapistShift& e, SqlArgs& values)
{
    values.reserve(7);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.date));
    values.push_back(column::of(e.startTime));
    values.push_back(column::of(e.endTime));
    values.push_back(column::of(e.officeId));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_shifts"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_shifts"_s,
        .deleteById = u"DELETE FROM therapist_shifts WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_shifts WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date, start_time ASC"_s,
    };
}

} // namespace

const TableMapping<TherapistShift>& TherapistShiftDao::mapping()
{
    static const TableMapping<TherapistShift> instance{
        u"therapist_shifts"_s,
        {u"id"_s, u"created_at"_s, u"therapist_id"_s, u"date"_s, u"start_time"_s, u"end_time"_s, u"office_id"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistShiftDao::TherapistShiftDao(const std::shared_ptr<SqliteConnection>& database,
                                     const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistShiftDao::~TherapistShiftDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistShift);
