/*
 * Supplies OneToManyDao with the SQL and row mapping for therapist absences, which are listed
 * either as a whole or by their therapist. Both lists leave soft-deleted rows out and keep those
 * whose deleted is NULL.
 */
#include "app/data/database/daos/therapist_absence_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // There is no observeById text, so that operation stays empty for this table. In byParentId,
    // ?1 is the therapist's id, not the absence's, whereas in deleteById it is the absence's own.
    return {
        .getAll = u"SELECT * FROM therapist_absence WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist_absence"_s,
        .deleteById = u"DELETE FROM therapist_absence WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist_absence WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM therapist_absence WHERE therapist_id = ?1 AND deleted IS NOT TRUE"_s,
    };
}

} // namespace

const TableMapping<TherapistAbsence>& TherapistAbsenceDao::mapping()
{
    static const TableMapping<TherapistAbsence> instance = tableMapping(tableOf<TherapistAbsence>());
    return instance;
}

TherapistAbsenceDao::TherapistAbsenceDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

TherapistAbsenceDao::~TherapistAbsenceDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, TherapistAbsence);
