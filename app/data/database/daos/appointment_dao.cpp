#include "app/data/database/daos/appointment_dao.h"

#include <algorithm>

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Appointment readRow(const SqlRow& row)
{
    Appointment e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.patientId = column::integer(row, u"patientId"_s);
    e.therapistId = column::integer(row, u"therapistId"_s);
    e.prescriptionId = column::optionalInteger(row, u"prescriptionId"_s);
    e.officeId = column::integer(row, u"officeId"_s);
    e.roomId = column::optionalInteger(row, u"roomId"_s);
    e.start = column::instant(row, u"start"_s);
    e.end = column::instant(row, u"end"_s);
    e.status = column::text(row, u"status"_s);
    e.type = column::text(row, u"type"_s);
    e.statusReason = column::optionalText(row, u"statusReason"_s);
    e.note = column::optionalText(row, u"note"_s);
    e.report = column::optionalText(row, u"report"_s);
    e.reportUpdatedAt = column::optionalInstant(row, u"report_updated_at"_s);
    e.createdAt = column::optionalInstant(row, u"created_at"_s);
    e.nonBillable = column::flag(row, u"nonBillable"_s);
    e.homeVisit = column::flag(row, u"homeVisit"_s);
    e.blocker = column::flag(row, u"blocker"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Appointment& e, SqlArgs& values)
{
    values.reserve(19);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.prescriptionId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.roomId));
    values.push_back(column::of(e.start));
    values.push_back(column::of(e.end));
    values.push_back(column::of(e.status));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.statusReason));
    values.push_back(column::of(e.note));
    values.push_back(column::of(e.report));
    values.push_back(column::of(e.reportUpdatedAt));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.nonBillable));
    values.push_back(column::of(e.homeVisit));
    values.push_back(column::of(e.blocker));
    values.push_back(column::of(e.deleted));
}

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

} // namespace

bool AppointmentScope::contains(const Appointment& appointment) const
{
    if (withRequests && appointment.status == u"requested")
        return true;
    const DateTime& moment = byEnd ? appointment.end : appointment.start;
    if (moment.isBefore(from))
        return false;
    return !before || appointment.start.isBefore(*before);
}

bool AppointmentScope::operator==(const AppointmentScope& other) const
{
    const bool sameBefore = before.has_value() == other.before.has_value()
                            && (!before || before->isAtSameMomentAs(*other.before));
    return from.isAtSameMomentAs(other.from) && sameBefore && byEnd == other.byEnd && withRequests == other.withRequests;
}

const TableMapping<Appointment>& AppointmentDao::mapping()
{
    static const TableMapping<Appointment> instance{
        u"appointment"_s,
        {u"id"_s, u"patientId"_s, u"therapistId"_s, u"prescriptionId"_s, u"officeId"_s, u"roomId"_s, u"start"_s,
         u"end"_s, u"status"_s, u"type"_s, u"statusReason"_s, u"note"_s, u"report"_s, u"report_updated_at"_s,
         u"created_at"_s, u"nonBillable"_s, u"homeVisit"_s, u"blocker"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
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
    co_return queryAdapter_.queryListSync(
        u"SELECT * FROM appointment   WHERE therapistId = ?1     AND start >= ?2     AND start < ?3     AND status IN "
        "('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"_s,
        mapping_.read, {therapistId, column::of(from), column::of(to)});
}

QCoro::Task<std::map<qint64, QList<DateTimeRange>>>
AppointmentDao::getBusyRangesForTherapistsWithinRange(std::vector<qint64> therapistIds, DateTime from, DateTime to)
{
    std::map<qint64, QList<DateTimeRange>> busy;
    for (const qint64 id : therapistIds)
        busy[id];
    if (therapistIds.empty())
        co_return busy;
    // Only the three columns the ranges need: decoding whole rows is most of the cost of a read.
    QString sql = u"SELECT therapistId, start, \"end\" FROM appointment WHERE therapistId IN ("_s;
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
    for (const Busy& row : rows)
        busy[row.therapistId].append(row.range);
    co_return busy;
}

QCoro::Task<std::vector<Appointment>> AppointmentDao::getAppointmentsForPatientWithinRange(qint64 patientId,
                                                                                           DateTime from, DateTime to)
{
    co_return queryAdapter_.queryListSync(
        u"SELECT * FROM appointment   WHERE patientId = ?1     AND start >= ?2     AND start < ?3     AND status IN "
        "('planned', 'requested')     AND deleted = 0   ORDER BY start ASC"_s,
        mapping_.read, {patientId, column::of(from), column::of(to)});
}

Stream<std::vector<Appointment>> AppointmentDao::observeWithin(const AppointmentScope& scope)
{
    QString range = (scope.byEnd ? u"\"end\" >= ?1"_s : u"start >= ?1"_s);
    SqlArgs args{column::of(scope.from)};
    if (scope.before) {
        range += u" AND start < ?2"_s;
        args.push_back(column::of(*scope.before));
    }
    QString sql = u"SELECT * FROM appointment WHERE ("_s + range + u")"_s;
    if (scope.withRequests)
        sql += u" OR status = 'requested'"_s;
    // Every change of the table runs the query; only a list that differs in a stored value goes on.
    return queryAdapter_.queryListStream(sql, mapping_.read, mapping_.table, std::move(args))
        .distinct([](const std::vector<Appointment>& a, const std::vector<Appointment>& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Appointment& x, const Appointment& y) {
                SqlArgs left;
                SqlArgs right;
                writeRow(x, left);
                writeRow(y, right);
                return left == right;
            });
        });
}

Stream<qint64> AppointmentDao::observeRowCount()
{
    return queryAdapter_
        .queryStream<qint64>(u"SELECT COUNT(*) AS n FROM appointment"_s,
                             [](const SqlRow& row) { return column::integer(row, u"n"_s); }, mapping_.table)
        .map([](const std::optional<qint64>& count) { return count.value_or(0); });
}

LUMRIK_DAO_INSTANTIATE(Entity, Appointment);
