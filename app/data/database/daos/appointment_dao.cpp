/*
 * Reads appointments once for a therapist or patient in a time window, and as live streams for a
 * scope or a row count. The one-time reads take planned and requested appointments that are not
 * deleted and whose start lies in the window. AppointmentScope::contains and observeWithin apply
 * one rule, the first in memory and the second in SQL, so a change to either must be made in both.
 * The row mapping comes from the entity's table description and also serves to compare results.
 */
#include "app/data/database/daos/appointment_dao.h"

#include <algorithm>

#include "app/data/database/daos/column_values.h"
#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM appointment WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM appointment"_s,
        .observeById = u"SELECT * FROM appointment WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM appointment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM appointment WHERE id IN ("_s,
    };
}

// Planned or requested appointments of one therapist or patient (by `idColumn`) starting in [from, to), oldest
// first.
std::vector<Appointment> plannedWithinRange(QueryAdapter& adapter, const RowMapper<Appointment>& read,
                                            const QString& idColumn, qint64 id, const DateTime& from,
                                            const DateTime& to)
{
    // The column name is pasted into the SQL, so it must be a fixed name from this code; the id
    // and the two instants are bound as ?1 to ?3.
    return adapter.queryListSync(u"SELECT * FROM appointment   WHERE "_s + idColumn +
                                     u" = ?1     AND start >= ?2     AND start < ?3     AND status IN "
                                     "('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"_s,
                                 read, {id, column::of(from), column::of(to)});
}

} // namespace

bool AppointmentScope::contains(const Appointment& appointment) const
{
    // A request belongs to the scope whatever its date, so this test comes before the time limits.
    if (withRequests && appointment.status == u"requested")
        return true;
    // Only the lower limit depends on byEnd; the upper one is checked against the start. With from
    // at 10:00, an appointment from 9:30 to 10:30 is inside when byEnd is set and outside when it
    // is not.
    const DateTime& moment = byEnd ? appointment.end : appointment.start;
    if (moment.isBefore(from))
        return false;
    return !before || appointment.start.isBefore(*before);
}

bool AppointmentScope::operator==(const AppointmentScope& other) const
{
    // Comparing has_value first ensures that other.before is read only when both are set. Limits
    // are compared as moments, so the same instant given in two zones counts as equal.
    const bool sameBefore = before.has_value() == other.before.has_value()
                            && (!before || before->isAtSameMomentAs(*other.before));
    return from.isAtSameMomentAs(other.from) && sameBefore && byEnd == other.byEnd && withRequests == other.withRequests;
}

const TableMapping<Appointment>& AppointmentDao::mapping()
{
    static const TableMapping<Appointment> instance = tableMapping(tableOf<Appointment>());
    return instance;
}

AppointmentDao::AppointmentDao(const std::shared_ptr<SqliteConnection>& database,
                               const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

AppointmentDao::~AppointmentDao() = default;

QCoro::Task<std::vector<Appointment>> AppointmentDao::getAppointmentsForTherapistWithinRange(qint64 therapistId,
                                                                                             DateTime from, DateTime to)
{
    co_return plannedWithinRange(queryAdapter_, mapping_.read, u"therapistId"_s, therapistId, from, to);
}

QCoro::Task<std::map<qint64, QList<DateTimeRange>>>
AppointmentDao::getBusyRangesForTherapistsWithinRange(std::vector<qint64> therapistIds, DateTime from, DateTime to)
{
    std::map<qint64, QList<DateTimeRange>> busy;
    // Creates an empty entry for each requested therapist, so one without appointments still
    // appears in the result. A repeated id gives one entry.
    for (const qint64 id : therapistIds)
        busy[id];
    if (therapistIds.empty())
        co_return busy;
    // Only the three columns the ranges need: decoding whole rows is most of the cost of a read.
    QString sql = u"SELECT therapistId, start, \"end\" FROM appointment WHERE therapistId IN ("_s;
    // The window takes ?1 and ?2, so the ids start at ?3: three therapists give IN (?3, ?4, ?5)
    // and five arguments. The numbers decide the binding, which is why ?1 and ?2 may come later in
    // the text.
    SqlArgs args{column::of(from), column::of(to)};
    for (std::size_t i = 0; i < therapistIds.size(); ++i) {
        sql += (i == 0 ? u"?"_s : u", ?"_s) + QString::number(i + 3);
        args.push_back(column::of(therapistIds[i]));
    }
    sql += u") AND start >= ?1 AND start < ?2 AND status IN ('planned', 'requested') AND deleted = 0 "
           "ORDER BY therapistId ASC, start ASC"_s;
    struct Busy {
        qint64 therapistId;
        DateTimeRange range;
    };
    const std::vector<Busy> rows = queryAdapter_.queryListSync<Busy>(sql, [](const SqlRow& row) {
        return Busy{column::integer(row, u"therapistId"_s),
                    DateTimeRange{column::instant(row, u"start"_s), column::instant(row, u"end"_s)}};
    }, args);
    // Rows arrive sorted by start within each therapist, so appending leaves each list oldest
    // first.
    for (const Busy& row : rows)
        busy[row.therapistId].append(row.range);
    co_return busy;
}

QCoro::Task<std::vector<Appointment>> AppointmentDao::getAppointmentsForPatientWithinRange(qint64 patientId,
                                                                                           DateTime from, DateTime to)
{
    co_return plannedWithinRange(queryAdapter_, mapping_.read, u"patientId"_s, patientId, from, to);
}

Stream<std::vector<Appointment>> AppointmentDao::observeWithin(const AppointmentScope& scope)
{
    // "end" is quoted because END is an SQL keyword.
    QString range = (scope.byEnd ? u"\"end\" >= ?1"_s : u"start >= ?1"_s);
    SqlArgs args{column::of(scope.from)};
    // Without an upper limit neither ?2 nor its argument is added, which keeps placeholders and
    // arguments equal in number.
    if (scope.before) {
        range += u" AND start < ?2"_s;
        args.push_back(column::of(*scope.before));
    }
    // No condition on deleted is set, so rows flagged as deleted are delivered too; contains does
    // not look at the flag either.
    QString sql = u"SELECT * FROM appointment WHERE ("_s + range + u")"_s;
    if (scope.withRequests)
        sql += u" OR status = 'requested'"_s;
    // Every change of the table runs the query; only a list that differs in a stored value goes on.
    return queryAdapter_.queryListStream(sql, mapping_.read, mapping_.table, std::move(args))
        .distinct([](const std::vector<Appointment>& a, const std::vector<Appointment>& b) {
            // Lists of different length differ at once. Otherwise both entities are written out as
            // column values and compared pair by pair, so a changed row order also counts as a
            // difference.
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Appointment& x, const Appointment& y) {
                SqlArgs left;
                SqlArgs right;
                mapping().write(x, left);
                mapping().write(y, right);
                return left == right;
            });
        });
}

// Counts the whole table, including rows flagged as deleted; a result without a row becomes 0.
Stream<qint64> AppointmentDao::observeRowCount()
{
    return queryAdapter_
        .queryStream<qint64>(u"SELECT COUNT(*) AS n FROM appointment"_s,
                             [](const SqlRow& row) { return column::integer(row, u"n"_s); }, mapping_.table)
        .map([](const std::optional<qint64>& count) { return count.value_or(0); });
}

LUMRIK_DAO_INSTANTIATE(Entity, Appointment);
