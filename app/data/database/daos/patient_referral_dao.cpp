/*
 * Maps patient referrals to and from their table by hand, with one function per direction, and
 * passes that mapping and the SQL texts to EntityDao. Reading goes by column name, whereas writing
 * goes by position, so the column list in mapping() and the pushes in writeRow must be changed
 * together.
 */
#include "app/data/database/daos/patient_referral_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

PatientReferral readRow(const SqlRow& row)
{
    // Columns are looked up by name, so the order of these lines is free. The id, creation time,
    // phone and email use the optional readers and may be absent.
    PatientReferral e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::optionalInstant(row, u"created_at"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.name = column::text(row, u"name"_s);
    e.phone = column::optionalText(row, u"phone"_s);
    e.email = column::optionalText(row, u"email"_s);
    e.contacted = column::flag(row, u"contacted"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const PatientReferral& e, SqlArgs& values)
{
    // Nine values for nine columns, in the order of the list in mapping(): phone is sixth in both.
    // Swapping two pushes would store values under the wrong columns, and text fields such as
    // phone and email would give no type error.
    values.reserve(9);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.phone));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.contacted));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // IS NOT TRUE keeps rows whose deleted is NULL as well as 0; a test for deleted = 0 would drop
    // the NULL ones.
    return {
        .getAll = u"SELECT * FROM patient_referral WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient_referral"_s,
        .observeById = u"SELECT * FROM patient_referral WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM patient_referral WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient_referral WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<PatientReferral>& PatientReferralDao::mapping()
{
    static const TableMapping<PatientReferral> instance{
        u"patient_referral"_s,
        {u"id"_s, u"created_at"_s, u"office_id"_s, u"patient_id"_s, u"name"_s, u"phone"_s, u"email"_s,
         u"contacted"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PatientReferralDao::PatientReferralDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientReferralDao::~PatientReferralDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, PatientReferral);
