#include "app/data/database/daos/therapist_treatment_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

TherapistTreatment readRow(const SqlRow& row)
{
    TherapistTreatment e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.therapistId = column::integer(row, u"therapist_id"_s);
    e.treatmentId = column::integer(row, u"treatment_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    return e;
}

void writeRow(const TherapistTreatment& e, SqlArgs& values)
{
    values.reserve(4);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.treatmentId));
    values.push_back(column::of(e.officeId));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM therapist_treatment"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_treatment"_s,
        .deleteById = u"DELETE FROM therapist_treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_treatment WHERE id IN ("_s,
        .deleteByFirstId = u"DELETE FROM therapist_treatment WHERE therapist_id = ?1"_s,
        .deleteByPair = u"DELETE FROM therapist_treatment WHERE therapist_id = ?1 AND treatment_id = ?2"_s,
    };
}

} // namespace

const TableMapping<TherapistTreatment>& TherapistTreatmentDao::mapping()
{
    static const TableMapping<TherapistTreatment> instance{
        u"therapist_treatment"_s,
        {u"id"_s, u"therapist_id"_s, u"treatment_id"_s, u"office_id"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistTreatmentDao::TherapistTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                             const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

TherapistTreatmentDao::~TherapistTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, TherapistTreatment);
