#include "app/data/entities/heilpraktiker_service_block_item.h"

#include "app/data/entities/row_rules.h"

HeilpraktikerServiceBlockItem HeilpraktikerServiceBlockItem::fromJson(const Row& row)
{
    HeilpraktikerServiceBlockItem i;
    i.id = rd::lenientInt(row, "id").get();
    i.blockId = rd::lenientInt(row, "block_id").required();
    i.officeId = rd::lenientInt(row, "office_id").required();
    i.type = rd::anyText(row, "type").orDefault(QString());
    i.code = rd::anyText(row, "code").orDefault(QString());
    i.name = rd::anyText(row, "name").orDefault(QString());
    i.priceCents = rd::lenientInt(row, "price_cents").orDefaultAlsoWhenUnparsable(0);
    i.isAnalog = rd::flagWithDefault(row, "is_analog", false);
    i.sortOrder = rd::lenientInt(row, "sort_order").orDefaultAlsoWhenUnparsable(0);
    i.deleted = rd::flagWithDefault(row, "deleted", false);
    return i;
}

Row HeilpraktikerServiceBlockItem::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["block_id"] = wr::asIs(blockId);
    row["office_id"] = wr::asIs(officeId);
    row["type"] = wr::asIs(type);
    row["code"] = wr::asIs(code);
    row["name"] = wr::asIs(name);
    row["price_cents"] = wr::asIs(priceCents);
    row["is_analog"] = wr::asIs(isAnalog);
    row["sort_order"] = wr::asIs(sortOrder);
    row["deleted"] = wr::asIs(deleted);
    return row;
}
