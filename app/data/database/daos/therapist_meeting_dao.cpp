/*
 * Gives the one-to-many base its mapping and SQL for therapist meetings, with the therapist as
 * parent. The mapping is derived from what tableOf returns rather than written out by hand.
 */
#include "app/data/database/daos/therapist_meeting_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // Both getAll and byParentId skip rows marked deleted, yet keep those where deleted is NULL.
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
    static const TableMapping<TherapistMeeting> instance = tableMapping(tableOf<TherapistMeeting>());
    return instance;
}

// mapping() is static, so it can be called here before the base object exists.
TherapistMeetingDao::TherapistMeetingDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistMeetingDao::~TherapistMeetingDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistMeeting);
