/*
 * Maps duty shifts to and from rows through one column description that fromJson and toJson share.
 * The date column has a writer of this file's own: it is read as a timestamp but written as a bare
 * calendar date, so a time of day in the text that was read does not come back.
 */
#include "app/data/entities/therapist_shift.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {

// A rule of this table's own: the year with four digits, unlike the date-only columns of the encrypted
// tables.
Row fourDigitYearDate(const DateTime& date)
{
    // Year, month and day are taken as the value holds them. A change to UTC first could move
    // local midnight to the day before. Each number is padded with zeros, so 5 March 987 gives
    // "0987-03-05".
    return rowValue(QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()));
}

} // namespace

template<>
const TableSpec<TherapistShift>& tableOf<TherapistShift>()
{
    static const TableSpec<TherapistShift> description{QStringLiteral("therapist_shifts"), {
        col(&TherapistShift::id, "id", u"id", ReadAs::optionalInt),
        col(&TherapistShift::createdAt, "created_at", u"created_at", ReadAs::zonedTimestamp.required(), WriteAs::zonedTimestamp, InUtc{}),
        col(&TherapistShift::therapistId, "therapist_id", u"therapist_id", ReadAs::strictInt),
        col(&TherapistShift::date, "date", u"date", ReadAs::zonedTimestamp.required(),
            WriteAs::own(fourDigitYearDate)),
        col(&TherapistShift::startTime, "start_time", u"start_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistShift::endTime, "end_time", u"end_time", ReadAs::timeOfDay, WriteAs::timeText),
        col(&TherapistShift::officeId, "office_id", u"office_id", ReadAs::strictInt),
    }};
    return description;
}

TherapistShift TherapistShift::fromJson(const Row& row)
{
    return tableOf<TherapistShift>().fromJson(row);
}

Row TherapistShift::toJson() const
{
    return tableOf<TherapistShift>().toJson(*this);
}
