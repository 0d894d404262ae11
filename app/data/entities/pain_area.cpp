/*
 * Builds the row of a drawing by hand and passes it, under its table name, to the shared entity
 * encryption.
 */
#include "app/data/entities/pain_area.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

Row PainArea::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["patient_id"] = wr::asIs(patientId);
    row["office_id"] = wr::asIs(officeId);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["data"] = wr::asIs(data);
    return encryptEntityJson(QStringLiteral("pain_areas"), std::move(row));
}
