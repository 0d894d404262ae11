#include "app/data/entities/therapist_treatment.h"

#include "app/data/entities/row_rules.h"

TherapistTreatment TherapistTreatment::fromJson(const Row& row)
{
    TherapistTreatment t;
    t.id = rd::optionalInt(row, "id").get();
    t.therapistId = rd::strictInt(row, "therapist_id");
    t.treatmentId = rd::strictInt(row, "treatment_id");
    t.officeId = rd::strictInt(row, "office_id");
    return t;
}

Row TherapistTreatment::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["therapist_id"] = wr::asIs(therapistId);
    row["treatment_id"] = wr::asIs(treatmentId);
    row["office_id"] = wr::asIs(officeId);
    return row;
}
