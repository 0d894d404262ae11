#include "app/data/database/daos/therapist_meeting_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

TherapistMeeting readRow(const SqlRow& row)
{
    TherapistMeeting e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.therapistId = column::optionalInteger(row, u"therapist_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.title = column::text(row, u"title"_s);
    e.weekday = column::integer(row, u"weekday"_s);
    e.startTime = column::timeOfDay(row, u"start_time"_s);
    e.endTime = column::timeOfDay(row, u"end_time"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const TherapistMeeting& e, SqlArgs& values)
{
    values.reserve(9);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.title));
    values.push_back(column::of(e.weekday));
    values.push_back(column::of(e.startTime));
    values.push_back(column::of(e.endTime));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_meetings WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_meetings"_s,
        .deleteById = u"DELETE FROM therapist_meetings WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_meetings WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_meetings WHERE therapist_id = ?1 AND deleted IS NOT TRUE"_s,
    };
}

} // namespace

const TableMapping<TherapistMeeting>& TherapistMeetingDao::mapping()
{
    static const TableMapping<TherapistMeeting> instance{
        u"therapist_meetings"_s,
        {u"id"_s, u"created_at"_s, u"therapist_id"_s, u"office_id"_s, u"title"_s, u"weekday"_s, u"start_time"_s,
         u"end_time"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistMeetingDao::TherapistMeetingDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistMeetingDao::~TherapistMeetingDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistMeeting);
