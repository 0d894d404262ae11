/*
 * Carries recommended persons between encrypted backend rows and the struct, with one table
 * description holding the rules for both directions.
 */
#include "app/data/entities/patient_referral.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<PatientReferral>& tableOf<PatientReferral>()
{
    // A missing name becomes an empty text because its field cannot be unset, while phone and
    // email stay unset. The two flags fall back to false, but practice and patient have no
    // default, so a row without them is refused and not tied to id 0.
    static const TableSpec<PatientReferral> description{QStringLiteral("patient_referral"), {
        col(&PatientReferral::id, "id", u"id", ReadAs::optionalInt),
        col(&PatientReferral::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp, WriteAs::notSent),
        col(&PatientReferral::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&PatientReferral::patientId, "patient_id", u"patient_id", ReadAs::strictInt),
        col(&PatientReferral::name, "name", u"name", ReadAs::optionalText.orEmpty()),
        col(&PatientReferral::phone, "phone", u"phone", ReadAs::optionalText),
        col(&PatientReferral::email, "email", u"email", ReadAs::optionalText),
        col(&PatientReferral::contacted, "contacted", u"contacted", ReadAs::flagOr(false)),
        col(&PatientReferral::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

PatientReferral PatientReferral::fromJson(const Row& row)
{
    return tableOf<PatientReferral>().fromJson(row);
}

Row PatientReferral::toJson() const
{
    return tableOf<PatientReferral>().toJson(*this);
}
