#include "app/data/entities/office_invitation.h"

#include "app/data/entities/row_rules.h"

OfficeInvitation OfficeInvitation::fromJson(const Row& row)
{
    OfficeInvitation i;
    i.id = rd::optionalInt(row, "id").get();
    i.officeId = rd::strictInt(row, "office_id");
    i.email = rd::strictText(row, "email");
    i.createdAt = rd::strictTimestamp(row, "created_at").required();
    i.acceptedAt = rd::strictTimestamp(row, "accepted_at").get();
    return i;
}

Row OfficeInvitation::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["email"] = wr::asIs(email);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["accepted_at"] = wr::utcTimestamp(acceptedAt);
    return row;
}
