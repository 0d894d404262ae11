#include "app/data/entities/room.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/row_rules.h"

Room Room::fromJson(const Row& row)
{
    Room r;
    r.id = rd::optionalInt(row, "id").get();
    r.name = rd::strictText(row, "name");
    r.officeId = rd::strictInt(row, "office_id");
    r.deleted = rd::flagWithDefault(row, "deleted", false);
    return r;
}

Row Room::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["name"] = wr::asIs(name);
    row["office_id"] = wr::asIs(officeId);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

Room Room::copyWith(const Changes& c) const
{
    Room r = *this;
    r.name = keepOnNull(name, c.name);
    return r;
}
