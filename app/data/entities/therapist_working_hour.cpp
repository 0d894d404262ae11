#include "app/data/entities/therapist_working_hour.h"

#include "app/data/entities/row_rules.h"

TherapistWorkingHour TherapistWorkingHour::fromJson(const Row& row)
{
    TherapistWorkingHour w;
    w.id = rd::optionalInt(row, "id").get();
    w.createdAt = rd::zonedTimestamp(row, "created_at").required();
    w.therapistId = rd::strictInt(row, "therapist_id");
    w.weekday = rd::strictInt(row, "weekday");
    w.startTime = rd::timeOfDay(row, "start_time");
    w.endTime = rd::timeOfDay(row, "end_time");
    w.officeId = rd::strictInt(row, "office_id");
    w.weekIndex = rd::numericInt(row, "week_index").orDefault(0);
    return w;
}

Row TherapistWorkingHour::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::zonedTimestamp(createdAt);
    row["therapist_id"] = wr::asIs(therapistId);
    row["weekday"] = wr::asIs(weekday);
    row["start_time"] = wr::timeText(startTime);
    row["end_time"] = wr::timeText(endTime);
    row["office_id"] = wr::asIs(officeId);
    row["week_index"] = wr::asIs(weekIndex);
    return row;
}
