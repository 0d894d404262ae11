#include "app/data/entities/appointment_treatment.h"

#include "app/data/entities/row_rules.h"

AppointmentTreatment AppointmentTreatment::fromJson(const Row& row)
{
    AppointmentTreatment t;
    t.id = rd::optionalInt(row, "id").get();
    t.createdAt = rd::zonedTimestamp(row, "created_at").required();
    t.officeId = rd::strictInt(row, "office_id");
    t.appointmentId = rd::strictInt(row, "appointment_id");
    t.treatmentId = rd::strictInt(row, "treatment_id");
    return t;
}

Row AppointmentTreatment::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::zonedTimestamp(createdAt);
    row["office_id"] = wr::asIs(officeId);
    row["appointment_id"] = wr::asIs(appointmentId);
    row["treatment_id"] = wr::asIs(treatmentId);
    return row;
}
