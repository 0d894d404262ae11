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

    // The table's columns, row writer and row reader.
    static const TableMapping<Appointment>& mapping();
};
