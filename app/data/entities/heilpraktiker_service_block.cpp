#include "app/data/entities/heilpraktiker_service_block.h"

#include "app/data/entities/row_rules.h"

HeilpraktikerServiceBlock HeilpraktikerServiceBlock::fromJson(const Row& row)
{
    HeilpraktikerServiceBlock b;
    b.id = rd::optionalInt(row, "id").get();
    b.name = rd::strictText(row, "name");
    b.officeId = rd::strictInt(row, "office_id");
    b.deleted = rd::flagWithDefault(row, "deleted", false);
    return b;
}

Row HeilpraktikerServiceBlock::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["name"] = wr::asIs(name);
    row["office_id"] = wr::asIs(officeId);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

HeilpraktikerServiceBlock HeilpraktikerServiceBlock::copyWith(const QString& newName) const
{
    HeilpraktikerServiceBlock b = *this;
    b.name = newName;
    return b;
}
