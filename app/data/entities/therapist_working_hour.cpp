/*
 * Maps weekly working windows to and from rows, with one column description behind both
 * conversions. The week index is the column that falls back to a number: a row without it belongs
 * to week 0, so a plan without a rotation need not carry it.
 */
#include "app/data/entities/therapist_working_hour.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

// This specialisation has to be declared before its first use for the type, which here is in
// fromJson below.
template<>
const TableSpec<TherapistWorkingHour>& tableOf<TherapistWorkingHour>()
{
    static const TableSpec<TherapistWorkingHour> description{QStringLiteral("therapist_working_hours"), {
        col(&TherapistWorkingHour::id, "id", u"id", ReadAs::optionalInt),
        col(&TherapistWorkingHour::createdAt, "created_at", u"created_at", ReadAs::zonedTimestamp.required(), WriteAs::zonedTimestamp, InUtc{}),
        col(&TherapistWorkingHour::therapistId, "therapist_id", u"therapist_id", ReadAs::strictInt),
        col(&TherapistWorkingHour::weekday, "weekday", u"weekday", ReadAs::strictInt),
        col(&TherapistWorkingHour::startTime, "start_time", u"start_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistWorkingHour::endTime, "end_time", u"end_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistWorkingHour::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&TherapistWorkingHour::weekIndex, "week_index", u"week_index", ReadAs::numericInt.orNumber(0)),
    }};
    return description;
}

TherapistWorkingHour TherapistWorkingHour::fromJson(const Row& row)
{
    return tableOf<TherapistWorkingHour>().fromJson(row);
}

Row TherapistWorkingHour::toJson() const
{
    return tableOf<TherapistWorkingHour>().toJson(*this);
}
