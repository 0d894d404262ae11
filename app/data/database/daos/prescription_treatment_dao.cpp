#include "app/data/database/daos/prescription_treatment_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
PrescriptionTreatment readRow(const SqlRow& row)
{
    PrescriptionTreatment e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s).toUtc();
    e.officeId = column::integer(row, u"office_id"_s);
    e.prescriptionId = column::integer(row, u"prescription_id"_s);
    e.treatmentId = column::integer(row, u"treatment_id"_s);
    e.count = column::integer(row, u"count"_s);
    return e;
}

void writeRow(const PrescriptionTreatment& e, SqlArgs& values)
{
    values.reserve(6);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.prescriptionId));
    values.push_back(column::of(e.treatmentId));
    values.push_back(column::of(e.count));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM prescription_treatment"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM prescription_treatment"_s,
        .deleteById = u"DELETE FROM prescription_treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM prescription_treatment WHERE id IN ("_s,
        .deleteByFirstId = u"DELETE FROM prescription_treatment WHERE prescription_id = ?1"_s,
        .deleteByPair = u"DELETE FROM prescription_treatment WHERE prescription_id = ?1 AND treatment_id = ?2"_s,
    };
}

} // namespace

const TableMapping<PrescriptionTreatment>& PrescriptionTreatmentDao::mapping()
{
    static const TableMapping<PrescriptionTreatment> instance{
        u"prescription_treatment"_s,
        {u"id"_s, u"created_at"_s, u"office_id"_s, u"prescription_id"_s, u"treatment_id"_s, u"count"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PrescriptionTreatmentDao::PrescriptionTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                                   const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

PrescriptionTreatmentDao::~PrescriptionTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, PrescriptionTreatment);
