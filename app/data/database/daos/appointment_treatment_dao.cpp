#include "app/data/database/daos/appointment_treatment_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
AppointmentTreatment readRow(const SqlRow& row)
{
    AppointmentTreatment e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s).toUtc();
    e.officeId = column::integer(row, u"office_id"_s);
    e.appointmentId = column::integer(row, u"appointment_id"_s);
    e.treatmentId = column::integer(row, u"treatment_id"_s);
    return e;
}

void writeRow(const AppointmentTreatment& e, SqlArgs& values)
{
    values.reserve(5);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.appointmentId));
    values.push_back(column::of(e.treatmentId));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM appointment_treatment"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM appointment_treatment"_s,
        .deleteById = u"DELETE FROM appointment_treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM appointment_treatment WHERE id IN ("_s,
        .deleteByFirstId = u"DELETE FROM appointment_treatment WHERE appointment_id = ?1"_s,
        .deleteByPair = u"DELETE FROM appointment_treatment WHERE appointment_id = ?1 AND treatment_id = ?2"_s,
    };
}

} // namespace

const TableMapping<AppointmentTreatment>& AppointmentTreatmentDao::mapping()
{
    static const TableMapping<AppointmentTreatment> instance{
        u"appointment_treatment"_s,
        {u"id"_s, u"created_at"_s, u"office_id"_s, u"appointment_id"_s, u"treatment_id"_s},
        writeRow,
        readRow,
    };
    return instance;
}

AppointmentTreatmentDao::AppointmentTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                                 const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

AppointmentTreatmentDao::~AppointmentTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, AppointmentTreatment);
