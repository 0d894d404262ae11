#include "app/data/entities/health_insurer.h"

#include "app/data/entities/row_rules.h"

HealthInsurer HealthInsurer::fromJson(const Row& row)
{
    HealthInsurer h;
    h.id = rd::optionalInt(row, "id").get();
    h.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    h.name = rd::optionalText(row, "name").orDefault(QString());
    h.ik = rd::optionalText(row, "ik").orDefault(QString());
    h.dataAcceptancePointIk = rd::optionalText(row, "data_acceptance_point_ik").get();
    h.vknr = rd::optionalText(row, "vknr").get();
    h.payerGroup = rd::optionalText(row, "payer_group").get();
    h.validFrom = rd::strictTimestamp(row, "valid_from").get();
    h.validTo = rd::strictTimestamp(row, "valid_to").get();
    h.deleted = rd::flagWithDefault(row, "deleted", false);
    return h;
}

Row HealthInsurer::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["name"] = wr::asIs(name);
    row["ik"] = wr::asIs(ik);
    row["data_acceptance_point_ik"] = wr::asIs(dataAcceptancePointIk);
    row["vknr"] = wr::asIs(vknr);
    row["payer_group"] = wr::asIs(payerGroup);
    row["valid_from"] = wr::utcTimestamp(validFrom);
    row["valid_to"] = wr::utcTimestamp(validTo);
    row["deleted"] = wr::asIs(deleted);
    return row;
}
