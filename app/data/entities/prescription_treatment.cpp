/*
 * Converts the rows that link a prescription to a treatment, using one column table for both
 * directions. The table is built at the first call and then shared.
 */
#include "app/data/entities/prescription_treatment.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<PrescriptionTreatment>& tableOf<PrescriptionTreatment>()
{
    // The three foreign ids and `created_at` are required, so fromJson needs no clock for a
    // fallback. Only `count` has a substitute value, 1. The timestamp is written with a zoned
    // rule, in keeping with the field's kept zone.
    static const TableSpec<PrescriptionTreatment> description{QStringLiteral("prescription_treatment"), {
        col(&PrescriptionTreatment::id, "id", u"id", ReadAs::optionalInt),
        col(&PrescriptionTreatment::createdAt, "created_at", u"created_at", ReadAs::zonedTimestamp.required(), WriteAs::zonedTimestamp, InUtc{}),
        col(&PrescriptionTreatment::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&PrescriptionTreatment::prescriptionId, "prescription_id", u"prescription_id", ReadAs::strictInt),
        col(&PrescriptionTreatment::treatmentId, "treatment_id", u"treatment_id", ReadAs::strictInt),
        col(&PrescriptionTreatment::count, "count", u"count", ReadAs::numericInt.orNumber(1)),
    }};
    return description;
}

PrescriptionTreatment PrescriptionTreatment::fromJson(const Row& row)
{
    return tableOf<PrescriptionTreatment>().fromJson(row);
}

Row PrescriptionTreatment::toJson() const
{
    return tableOf<PrescriptionTreatment>().toJson(*this);
}
