#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/therapist_meeting.h"

LUMRIK_DAO_EXTERN(OneToMany, TherapistMeeting);

// Table "therapist_meetings". Child rows of their parent by "therapist_id".
class TherapistMeetingDao : public OneToManyDao<TherapistMeeting> {
public:
    TherapistMeetingDao(const std::shared_ptr<SqliteConnection>& database,
                        const std::shared_ptr<ChangeListener>& changeListener);
    ~TherapistMeetingDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<TherapistMeeting>& mapping();
};
