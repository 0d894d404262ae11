/*
 * Reads and writes tariff prices through a single column list, which tableOf builds once and both
 * conversions share. Reading and writing therefore cannot drift apart in their keys.
 */
#include "app/data/entities/gkv_tariff.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<GkvTariff>& tableOf<GkvTariff>()
{
    // Columns without a fallback, such as insurer_ik and valid_from, stay none when absent, so
    // "not given" remains distinct from an empty text. The two flags differ: an absent
    // co_payment_applicable reads as true, an absent deleted as false, matching the struct's
    // initial values.
    static const TableSpec<GkvTariff> description{QStringLiteral("gkv_tariff"), {
        col(&GkvTariff::id, "id", u"id", ReadAs::optionalInt),
        col(&GkvTariff::officeId, "office_id", u"office_id", ReadAs::optionalInt.orNumber(0)),
        col(&GkvTariff::positionNumber, "position_number", u"position_number", ReadAs::optionalText.orEmpty()),
        col(&GkvTariff::insurerIk, "insurer_ik", u"insurer_ik", ReadAs::optionalText),
        col(&GkvTariff::region, "region", u"region", ReadAs::optionalText),
        col(&GkvTariff::description, "description", u"description", ReadAs::optionalText),
        col(&GkvTariff::priceCents, "price_cents", u"price_cents", ReadAs::optionalInt.orNumber(0)),
        col(&GkvTariff::coPaymentApplicable, "co_payment_applicable", u"co_payment_applicable", ReadAs::flagOr(true)),
        col(&GkvTariff::validFrom, "valid_from", u"valid_from", ReadAs::strictTimestamp, WriteAs::utcTimestamp),
        col(&GkvTariff::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

GkvTariff GkvTariff::fromJson(const Row& row)
{
    return tableOf<GkvTariff>().fromJson(row);
}

Row GkvTariff::toJson() const
{
    return tableOf<GkvTariff>().toJson(*this);
}
