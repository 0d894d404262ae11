#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QList>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/appointment.h"
#include "platform/values/date_time.h"
#include "platform/values/date_time_range.h"

LUMRIK_DAO_EXTERN(Entity, Appointment);

// The part of the appointments a screen shows, soft-deleted rows included: those starting in [from, before)
// (no `before`: from `from` on), or with `byEnd` those ending at or after `from`; with `withRequests` also
// every open request, whenever it is.
struct AppointmentScope {
    DateTime from;
    std::optional<DateTime> before;
    bool byEnd = false;
    bool withRequests = false;

    bool contains(const Appointment& appointment) const;
    bool operator==(const AppointmentScope& other) const;
};

// Table "appointment".
class AppointmentDao : public EntityDao<Appointment> {
public:
    AppointmentDao(const std::shared_ptr<SqliteConnection>& database,
                   const std::shared_ptr<ChangeListener>& changeListener);
    ~AppointmentDao() override;

    // Planned or requested appointments starting in [from, to), oldest first.
    QCoro::Task<std::vector<Appointment>> getAppointmentsForTherapistWithinRange(qint64 therapistId, DateTime from,
                                                                                 DateTime to);
    QCoro::Task<std::vector<Appointment>> getAppointmentsForPatientWithinRange(qint64 patientId, DateTime from,
                                                                               DateTime to);
    // What those appointments of each therapist occupy (start to end, oldest first), for several
    // therapists in one read; every therapist asked for has an entry.
    QCoro::Task<std::map<qint64, QList<DateTimeRange>>> getBusyRangesForTherapistsWithinRange(std::vector<qint64> therapistIds,
                                                                                            DateTime from, DateTime to);

    // The rows of `scope` as a live list, in the order of the whole table's list; a change of the table that
    // leaves them as they were delivers nothing.
    Stream<std::vector<Appointment>> observeWithin(const AppointmentScope& scope);
    // The number of rows, soft-deleted ones included, again after every change of the table: tells a
    // screen that appointments changed without holding them.
    Stream<qint64> observeRowCount();

    // The table's columns, row writer and row reader.
    static const TableMapping<Appointment>& mapping();
};
