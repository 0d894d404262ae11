#include "app/data/database/daos/therapist_working_hours_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
TherapistWorkingHour readRow(const SqlRow& row)
{
    TherapistWorkingHour e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s).toUtc();
    e.therapistId = column::integer(row, u"therapist_id"_s);
    e.weekday = column::integer(row, u"weekday"_s);
    e.startTime = column::timeOfDay(row, u"start_time"_s);
    e.endTime = column::timeOfDay(row, u"end_time"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.weekIndex = column::integer(row, u"week_index"_s);
    return e;
}

void writeRow(const TherapistWorkingHour& e, SqlArgs& values)
{
    values.reserve(8);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.weekday));
    values.push_back(column::of(e.startTime));
    values.push_back(column::of(e.endTime));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.weekIndex));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_working_hours"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_working_hours"_s,
        .deleteById = u"DELETE FROM therapist_working_hours WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_working_hours WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_working_hours WHERE therapist_id = ?1 ORDER BY weekday, start_time ASC"_s,
    };
}

} // namespace

const TableMapping<TherapistWorkingHour>& TherapistWorkingHoursDao::mapping()
{
    static const TableMapping<TherapistWorkingHour> instance{
        u"therapist_working_hours"_s,
        {u"id"_s, u"created_at"_s, u"therapist_id"_s, u"weekday"_s, u"start_time"_s, u"end_time"_s, u"office_id"_s,
         u"week_index"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistWorkingHoursDao::TherapistWorkingHoursDao(const std::shared_ptr<SqliteConnection>& database,
                                                   const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistWorkingHoursDao::~TherapistWorkingHoursDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistWorkingHour);
