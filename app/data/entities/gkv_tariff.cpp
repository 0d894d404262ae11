#include "app/data/entities/gkv_tariff.h"

#include "app/data/entities/row_rules.h"

GkvTariff GkvTariff::fromJson(const Row& row)
{
    GkvTariff t;
    t.id = rd::optionalInt(row, "id").get();
    t.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    t.positionNumber = rd::optionalText(row, "position_number").orDefault(QString());
    t.insurerIk = rd::optionalText(row, "insurer_ik").get();
    t.region = rd::optionalText(row, "region").get();
    t.description = rd::optionalText(row, "description").get();
    t.priceCents = rd::optionalInt(row, "price_cents").orDefault(0);
    t.coPaymentApplicable = rd::flagWithDefault(row, "co_payment_applicable", true);
    t.validFrom = rd::strictTimestamp(row, "valid_from").get();
    t.deleted = rd::flagWithDefault(row, "deleted", false);
    return t;
}

Row GkvTariff::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["position_number"] = wr::asIs(positionNumber);
    row["insurer_ik"] = wr::asIs(insurerIk);
    row["region"] = wr::asIs(region);
    row["description"] = wr::asIs(description);
    row["price_cents"] = wr::asIs(priceCents);
    row["co_payment_applicable"] = wr::asIs(coPaymentApplicable);
    row["valid_from"] = wr::utcTimestamp(validFrom);
    row["deleted"] = wr::asIs(deleted);
    return row;
}
