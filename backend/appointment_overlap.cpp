/*
 * Refuses an appointment whose time collides with another one of the same patient or therapist.
 * The check works in two stages: SQL narrows the table to live rows of the same person and
 * practice around the day in question, then the parsed instants of those candidates are compared
 * exactly. Rows that occupy no time, or lack what the comparison needs, pass without a query for
 * candidates. The patient is checked before the therapist, so a row colliding on both counts is
 * reported as a patient conflict.
 */
#include "backend/appointment_overlap.h"

#include <limits>
#include <optional>

#include "backend/sqlite_database.h"
#include "backend/table_store.h"
#include "platform/errors/errors.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// Stands for a time that is missing or cannot be parsed; it must be tested for before any
// comparison, since as a number it would lie before every real instant.
constexpr qint64 unreadable = std::numeric_limits<qint64>::min();

std::optional<QString> textOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return rowString(*it);
}

std::optional<qint64> integerOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// Has to agree with the `deleted` and `status` conditions in the candidate query below; otherwise
// a collision would depend on which of the two appointments was written last.
bool occupiesTime(const Row& row)
{
    const auto deleted = row.find("deleted");
    if (deleted != row.end() && deleted->is_boolean() && deleted->get<bool>())
        return false;
    const std::optional<QString> status = textOf(row, "status");
    return !status || *status == u"planned" || *status == u"requested";
}

bool isSportTherapist(SqliteDatabase& database, qint64 therapistId)
{
    SqliteQuery query = database.query(u"SELECT \"roles\" FROM \"therapist\" WHERE \"id\" = ?"_s);
    query.bind(1, therapistId);
    // An unknown therapist or one without roles counts as an ordinary therapist, so the overlap
    // check applies.
    if (!query.next() || query.isNull(0))
        return false;
    // `roles` is a comma-separated text: "therapist, Sport_Therapist" matches through its second
    // part after trimming and lower-casing.
    for (const QString& role : query.text(0).split(u','))
        if (role.trimmed().toLower() == u"sport_therapist")
            return true;
    return false;
}

// The calendar day of an instant, for a coarse text filter on the stored start and end.
QString dayText(qint64 micros, int offsetDays)
{
    return DateTime::fromMicrosecondsSinceEpoch(micros, true).add(std::chrono::days(offsetDays)).toIso8601String().left(10);
}

} // namespace

// These are the columns the check below reads besides the id; a further column used there belongs
// in this set too.
const QSet<QString>& appointmentSlotColumns()
{
    static const QSet<QString> columns{u"start"_s,      u"end"_s,    u"therapist_id"_s, u"patient_id"_s,
                                       u"status"_s,     u"deleted"_s, u"office_id"_s};
    return columns;
}

void refuseOverlappingAppointment(SqliteDatabase& database, const Row& appointment)
{
    if (!occupiesTime(appointment))
        return;
    const std::optional<qint64> id = integerOf(appointment, "id");
    const std::optional<QString> startText = textOf(appointment, "start");
    const std::optional<QString> endText = textOf(appointment, "end");
    // The id is needed to keep the row from colliding with itself, as it is already in the table
    // when it is checked.
    if (!id || !startText || !endText)
        return;
    const qint64 start = backendInstantOf(*startText).value_or(unreadable);
    const qint64 end = backendInstantOf(*endText).value_or(unreadable);
    // A span of no or negative length occupies nothing.
    if (start == unreadable || end == unreadable || end <= start)
        return;
    const std::optional<qint64> therapistId = integerOf(appointment, "therapist_id");
    const std::optional<qint64> patientId = integerOf(appointment, "patient_id");
    // Having no therapist is treated like being free to overlap, so the therapist check further
    // down can dereference the id.
    const bool therapistMayOverlap = !therapistId || isSportTherapist(database, *therapistId);
    if (!patientId && therapistMayOverlap)
        return;

    // Candidates by the day of the ISO texts, through the indices below (a day's margin covers every zone
    // offset: a text whose day is the bound compares as later than the bare day); the exact comparison is
    // done on the parsed instants.
    const QString firstEndDay = dayText(start, -1);
    const QString afterLastStartDay = dayText(end, 2);
    // `column` goes into the SQL text itself and must stay one of the fixed names passed below;
    // the values are bound.
    const auto candidates = [&](const QString& column, qint64 value) {
        SqliteQuery query = database.query(
            u"SELECT \"id\", \"start\", \"end\" FROM \"appointment\" WHERE %1 = ? AND \"end\" >= ? "
            "AND \"start\" < ? AND \"id\" <> ? AND \"office_id\" IS ? AND COALESCE(\"deleted\", 0) = 0 "
            "AND COALESCE(\"status\", 'planned') IN ('planned', 'requested')"_s.arg(u'"' + column + u'"'));
        query.bind(1, value);
        query.bind(2, firstEndDay);
        query.bind(3, afterLastStartDay);
        query.bind(4, *id);
        const std::optional<qint64> officeId = integerOf(appointment, "office_id");
        // `IS` lets a null practice match other rows with a null practice, where `=` would match
        // nothing.
        query.bind(5, officeId ? SqlValue(*officeId) : SqlValue(std::monostate{}));
        return query;
    };
    // The first of them whose time overlaps; none when none does.
    const auto firstOverlapping = [&](SqliteQuery query) -> std::optional<qint64> {
        while (query.next()) {
            const qint64 otherStart = query.isNull(1) ? unreadable : backendInstantOf(query.text(1)).value_or(unreadable);
            const qint64 otherEnd = query.isNull(2) ? unreadable : backendInstantOf(query.text(2)).value_or(unreadable);
            // Both comparisons are strict: 09:00 to 10:00 and 10:00 to 11:00 do not collide,
            // because 10:00 < 10:00 is false. A stored row with an unreadable time is passed over.
            if (otherStart != unreadable && otherEnd != unreadable && otherStart < end && otherEnd > start)
                return query.integer(0);
        }
        return std::nullopt;
    };
    if (patientId) {
        if (const std::optional<qint64> other = firstOverlapping(candidates(u"patient_id"_s, *patientId)))
            throw BackendError(u"Overlapping appointment for patient"_s, u"23P01"_s,
                               u"Appointment %1 of the same patient overlaps this time."_s.arg(*other));
    }
    if (!therapistMayOverlap) {
        if (const std::optional<qint64> other = firstOverlapping(candidates(u"therapist_id"_s, *therapistId)))
            throw BackendError(u"Overlapping appointment for therapist"_s, u"23P01"_s,
                               u"Appointment %1 of the same therapist overlaps this time."_s.arg(*other));
    }
}

void createAppointmentOverlapIndices(SqliteDatabase& database)
{
    // Equality on the first column and a range on `end` is the shape of the candidate query, so
    // both can be answered from the index.
    for (const char* column : {"patient_id", "therapist_id"})
        database.exec(u"CREATE INDEX IF NOT EXISTS \"appointment_%1_end_idx\" ON \"appointment\" (\"%1\", \"end\")"_s.arg(
            QLatin1StringView(column)));
}
