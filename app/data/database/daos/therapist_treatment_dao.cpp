/*
 * Supplies the association base with the mapping and SQL for rows linking a therapist to a
 * treatment. No statement tests a deleted column, so getAll and observeAllIncludingDeleted select
 * the same rows.
 */
#include "app/data/database/daos/therapist_treatment_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // deleteByFirstId drops every link of one therapist. deleteByPair binds the therapist first:
    // with 7 and 3 it removes therapist 7's link to treatment 3, not the reverse.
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
    static const TableMapping<TherapistTreatment> instance = tableMapping(tableOf<TherapistTreatment>());
    return instance;
}

TherapistTreatmentDao::TherapistTreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                                             const std::shared_ptr<ChangeListener>& changeListener)
    : AssociationDao(database, changeListener, mapping(), statements())
{
}

TherapistTreatmentDao::~TherapistTreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Association, TherapistTreatment);
