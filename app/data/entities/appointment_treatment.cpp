/*
 * Describes the columns of the link between appointment and treatment once and uses that
 * description in both directions. fromJson and toJson hold no field logic of their own, so a
 * change to the column list affects reading and writing together.
 */
#include "app/data/entities/appointment_treatment.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<AppointmentTreatment>& tableOf<AppointmentTreatment>()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TableSpec<AppointmentTreatment> description{QStringLiteral("appointment_treatment"), {
        col(&AppointmentTreatment::id, "id", u"id", ReadAs::optionalInt),
        col(&AppointmentTreatment::createdAt, "created_at", u"created_at", ReadAs::zonedTimestamp.required(), WriteAs::zonedTimestamp, InUtc{}),
        col(&AppointmentTreatment::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&AppointmentTreatment::appointmentId, "appointment_id", u"appointment_id", ReadAs::strictInt),
        col(&AppointmentTreatment::treatmentId, "treatment_id", u"treatment_id", ReadAs::strictInt),
    }};
    return description;
}

AppointmentTreatment AppointmentTreatment::fromJson(const Row& row)
{
    return tableOf<AppointmentTreatment>().fromJson(row);
}

Row AppointmentTreatment::toJson() const
{
    return tableOf<AppointmentTreatment>().toJson(*this);
}
