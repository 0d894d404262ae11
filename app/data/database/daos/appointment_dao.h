#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/appointment.h"
#include "platform/values/date_time.h"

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

    // The table's columns, row writer and row reader.
    static const TableMapping<Appointment>& mapping();
};
