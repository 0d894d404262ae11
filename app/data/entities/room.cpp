/*
 * Describes the room table once, as a list of columns, and lets reading, writing and copying run
 * from that description.
 */
#include "app/data/entities/room.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<Room>& tableOf<Room>()
{
    // Built on the first call and shared afterwards. Only the name is tied to a change, so
    // copyWith keeps id, office and deleted flag.
    static const TableSpec<Room> description{QStringLiteral("room"), {
        col(&Room::id, "id", u"id", ReadAs::optionalInt),
        col(&Room::name, "name", u"name", ReadAs::strictText, copiedFrom<&Room::Changes::name>),
        col(&Room::officeId, "office_id", u"officeId", ReadAs::strictInt),
        col(&Room::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

Room Room::fromJson(const Row& row)
{
    return tableOf<Room>().fromJson(row);
}

Row Room::toJson() const
{
    return tableOf<Room>().toJson(*this);
}

Room Room::copyWith(const Changes& c) const
{
    return tableOf<Room>().copyWith(*this, c);
}
