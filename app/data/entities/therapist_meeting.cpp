/*
 * Describes the therapist_meetings table once, as a list of columns that pair a struct member with
 * its key and the rule that reads it, plus a writing rule where one is named. Both conversions,
 * row to struct and struct to row, go through that one description, so a column added or changed
 * there takes effect in both directions.
 */
#include "app/data/entities/therapist_meeting.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<TherapistMeeting>& tableOf<TherapistMeeting>()
{
    // Built on the first call and shared by every later one, so callers may hold on to the
    // returned reference.
    static const TableSpec<TherapistMeeting> description{QStringLiteral("therapist_meetings"), {
        col(&TherapistMeeting::id, "id", u"id", ReadAs::optionalInt),
        col(&TherapistMeeting::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp.required(), WriteAs::utcTimestamp),
        col(&TherapistMeeting::therapistId, "therapist_id", u"therapist_id", ReadAs::optionalInt),
        col(&TherapistMeeting::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&TherapistMeeting::title, "title", u"title", ReadAs::optionalText.orEmpty()),
        col(&TherapistMeeting::weekday, "weekday", u"weekday", ReadAs::strictInt),
        col(&TherapistMeeting::startTime, "start_time", u"start_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistMeeting::endTime, "end_time", u"end_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistMeeting::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

TherapistMeeting TherapistMeeting::fromJson(const Row& row)
{
    return tableOf<TherapistMeeting>().fromJson(row);
}

Row TherapistMeeting::toJson() const
{
    return tableOf<TherapistMeeting>().toJson(*this);
}
