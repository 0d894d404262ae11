/*
 * Converts the rows that link a therapist to a treatment, in both directions, through one column
 * description built on first use. The therapist, treatment and office ids are read strictly, while
 * the link's own id may be absent and then stays empty.
 */
#include "app/data/entities/therapist_treatment.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<TherapistTreatment>& tableOf<TherapistTreatment>()
{
    static const TableSpec<TherapistTreatment> description{QStringLiteral("therapist_treatment"), {
        col(&TherapistTreatment::id, "id", u"id", ReadAs::optionalInt),
        col(&TherapistTreatment::therapistId, "therapist_id", u"therapist_id", ReadAs::strictInt),
        col(&TherapistTreatment::treatmentId, "treatment_id", u"treatment_id", ReadAs::strictInt),
        col(&TherapistTreatment::officeId, "office_id", u"office_id", ReadAs::strictInt),
    }};
    return description;
}

TherapistTreatment TherapistTreatment::fromJson(const Row& row)
{
    return tableOf<TherapistTreatment>().fromJson(row);
}

Row TherapistTreatment::toJson() const
{
    return tableOf<TherapistTreatment>().toJson(*this);
}
