/*
 * Reads and writes the fee positions of a service block through one shared column list. Its
 * integer columns also accept numbers given as text, so the conversions need no parsing of their
 * own.
 */
#include "app/data/entities/heilpraktiker_service_block_item.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<HeilpraktikerServiceBlockItem>& tableOf<HeilpraktikerServiceBlockItem>()
{
    // block_id and office_id are required, because a position without them belongs to no block or
    // practice. For price_cents and sort_order the fallback 0 covers absent values and, through
    // alsoWhenUnparsable, unreadable ones: "1250" gives 1250 cents, "12.50" gives 0. One bad price
    // thus does not reject the whole row.
    static const TableSpec<HeilpraktikerServiceBlockItem> description{QStringLiteral("heilpraktiker_service_block_item"), {
        col(&HeilpraktikerServiceBlockItem::id, "id", u"id", ReadAs::lenientInt),
        col(&HeilpraktikerServiceBlockItem::blockId, "block_id", u"block_id", ReadAs::lenientInt.required()),
        col(&HeilpraktikerServiceBlockItem::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&HeilpraktikerServiceBlockItem::type, "type", u"type", ReadAs::anyText.orEmpty()),
        col(&HeilpraktikerServiceBlockItem::code, "code", u"code", ReadAs::anyText.orEmpty()),
        col(&HeilpraktikerServiceBlockItem::name, "name", u"name", ReadAs::anyText.orEmpty()),
        col(&HeilpraktikerServiceBlockItem::priceCents, "price_cents", u"price_cents", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&HeilpraktikerServiceBlockItem::isAnalog, "is_analog", u"is_analog", ReadAs::flagOr(false)),
        col(&HeilpraktikerServiceBlockItem::sortOrder, "sort_order", u"sort_order", ReadAs::lenientInt.orNumber(0).alsoWhenUnparsable()),
        col(&HeilpraktikerServiceBlockItem::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

HeilpraktikerServiceBlockItem HeilpraktikerServiceBlockItem::fromJson(const Row& row)
{
    return tableOf<HeilpraktikerServiceBlockItem>().fromJson(row);
}

Row HeilpraktikerServiceBlockItem::toJson() const
{
    return tableOf<HeilpraktikerServiceBlockItem>().toJson(*this);
}
