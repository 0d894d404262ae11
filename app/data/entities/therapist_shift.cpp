#include "app/data/entities/therapist_shift.h"

#include "app/data/entities/row_rules.h"

TherapistShift TherapistShift::fromJson(const Row& row)
{
    TherapistShift s;
    s.id = rd::optionalInt(row, "id").get();
    s.createdAt = rd::zonedTimestamp(row, "created_at").required();
    s.therapistId = rd::strictInt(row, "therapist_id");
    s.date = rd::zonedTimestamp(row, "date").required();
    s.startTime = rd::timeOfDay(row, "start_time");
    s.endTime = rd::timeOfDay(row, "end_time");
    s.officeId = rd::strictInt(row, "office_id");
    return s;
}

Row TherapistShift::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::zonedTimestamp(createdAt);
    row["therapist_id"] = wr::asIs(therapistId);
    // The year with four digits, unlike the date-only columns of the encrypted tables.
    row["date"] = rowValue(QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()));
    row["start_time"] = wr::timeText(startTime);
    row["end_time"] = wr::timeText(endTime);
    row["office_id"] = wr::asIs(officeId);
    return row;
}
