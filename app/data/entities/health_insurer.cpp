/*
 * Moves health insurers between backend rows and the struct by way of one shared column list. The
 * conversions hold no column knowledge themselves; keys, fallbacks and time formats are all set in
 * the list.
 */
#include "app/data/entities/health_insurer.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<HealthInsurer>& tableOf<HealthInsurer>()
{
    // An absent name or ik becomes an empty text, whereas data_acceptance_point_ik, vknr and
    // payer_group stay none. Each end of the validity period is optional on its own, and neither
    // falls back to the current time, which is why fromJson takes no clock.
    static const TableSpec<HealthInsurer> description{QStringLiteral("health_insurer"), {
        col(&HealthInsurer::id, "id", u"id", ReadAs::optionalInt),
        col(&HealthInsurer::officeId, "office_id", u"office_id", ReadAs::optionalInt.orNumber(0)),
        col(&HealthInsurer::name, "name", u"name", ReadAs::optionalText.orEmpty()),
        col(&HealthInsurer::ik, "ik", u"ik", ReadAs::optionalText.orEmpty()),
        col(&HealthInsurer::dataAcceptancePointIk, "data_acceptance_point_ik", u"data_acceptance_point_ik", ReadAs::optionalText),
        col(&HealthInsurer::vknr, "vknr", u"vknr", ReadAs::optionalText),
        col(&HealthInsurer::payerGroup, "payer_group", u"payer_group", ReadAs::optionalText),
        col(&HealthInsurer::validFrom, "valid_from", u"valid_from", ReadAs::strictTimestamp, WriteAs::utcTimestamp),
        col(&HealthInsurer::validTo, "valid_to", u"valid_to", ReadAs::strictTimestamp, WriteAs::utcTimestamp),
        col(&HealthInsurer::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

HealthInsurer HealthInsurer::fromJson(const Row& row)
{
    return tableOf<HealthInsurer>().fromJson(row);
}

Row HealthInsurer::toJson() const
{
    return tableOf<HealthInsurer>().toJson(*this);
}
