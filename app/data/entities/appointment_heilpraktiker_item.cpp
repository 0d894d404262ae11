/*
 * Reads and writes the items of an appointment through one column table, to which both methods
 * delegate. A new column therefore needs only the struct member and its entry in the table.
 */
#include "app/data/entities/appointment_heilpraktiker_item.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<AppointmentHeilpraktikerItem>& tableOf<AppointmentHeilpraktikerItem>()
{
    // The two required ids have no fallback, so an item without its appointment or office is
    // refused instead of being tied to id 0. Price and sort order fall back to 0 both when missing
    // and when not a number: "abc" as price_cents gives 0.
    static const TableSpec<AppointmentHeilpraktikerItem> description{QStringLiteral("appointment_heilpraktiker_item"), {
        col(&AppointmentHeilpraktikerItem::id, "id", u"id", ReadAs::lenientInt),
        col(&AppointmentHeilpraktikerItem::appointmentId, "appointment_id", u"appointment_id", ReadAs::lenientInt.required()),
        col(&AppointmentHeilpraktikerItem::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&AppointmentHeilpraktikerItem::type, "type", u"type", ReadAs::anyText.orEmpty()),
        col(&AppointmentHeilpraktikerItem::code, "code", u"code", ReadAs::anyText.orEmpty()),
        col(&AppointmentHeilpraktikerItem::name, "name", u"name", ReadAs::anyText.orEmpty()),
        col(&AppointmentHeilpraktikerItem::priceCents, "price_cents", u"price_cents", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&AppointmentHeilpraktikerItem::isAnalog, "is_analog", u"is_analog", ReadAs::flagOr(false)),
        col(&AppointmentHeilpraktikerItem::sortOrder, "sort_order", u"sort_order", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&AppointmentHeilpraktikerItem::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

AppointmentHeilpraktikerItem AppointmentHeilpraktikerItem::fromJson(const Row& row)
{
    return tableOf<AppointmentHeilpraktikerItem>().fromJson(row);
}

Row AppointmentHeilpraktikerItem::toJson() const
{
    return tableOf<AppointmentHeilpraktikerItem>().toJson(*this);
}
