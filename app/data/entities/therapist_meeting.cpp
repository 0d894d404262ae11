#include "app/data/entities/therapist_meeting.h"

#include "app/data/entities/row_rules.h"

TherapistMeeting TherapistMeeting::fromJson(const Row& row)
{
    TherapistMeeting m;
    m.id = rd::optionalInt(row, "id").get();
    m.createdAt = rd::strictTimestamp(row, "created_at").required();
    m.therapistId = rd::optionalInt(row, "therapist_id").get();
    m.officeId = rd::strictInt(row, "office_id");
    m.title = rd::optionalText(row, "title").orDefault(QString());
    m.weekday = rd::strictInt(row, "weekday");
    m.startTime = rd::timeOfDay(row, "start_time");
    m.endTime = rd::timeOfDay(row, "end_time");
    m.deleted = rd::flagWithDefault(row, "deleted", false);
    return m;
}

Row TherapistMeeting::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["therapist_id"] = wr::asIs(therapistId);
    row["office_id"] = wr::asIs(officeId);
    row["title"] = wr::asIs(title);
    row["weekday"] = wr::asIs(weekday);
    row["start_time"] = wr::timeText(startTime);
    row["end_time"] = wr::timeText(endTime);
    row["deleted"] = wr::asIs(deleted);
    return row;
}
