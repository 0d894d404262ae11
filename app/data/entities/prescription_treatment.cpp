#include "app/data/entities/prescription_treatment.h"

#include "app/data/entities/row_rules.h"

PrescriptionTreatment PrescriptionTreatment::fromJson(const Row& row)
{
    PrescriptionTreatment t;
    t.id = rd::optionalInt(row, "id").get();
    t.createdAt = rd::zonedTimestamp(row, "created_at").required();
    t.officeId = rd::strictInt(row, "office_id");
    t.prescriptionId = rd::strictInt(row, "prescription_id");
    t.treatmentId = rd::strictInt(row, "treatment_id");
    t.count = rd::numericInt(row, "count").orDefault(1);
    return t;
}

Row PrescriptionTreatment::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::zonedTimestamp(createdAt);
    row["office_id"] = wr::asIs(officeId);
    row["prescription_id"] = wr::asIs(prescriptionId);
    row["treatment_id"] = wr::asIs(treatmentId);
    row["count"] = wr::asIs(count);
    return row;
}
