/*
 * Turns office invitations into backend rows and back through a single table description. Reading
 * and writing both go through that description, so a column's name and rules are stated once and a
 * change there reaches both directions.
 */
#include "app/data/entities/office_invitation.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<OfficeInvitation>& tableOf<OfficeInvitation>()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TableSpec<OfficeInvitation> description{QStringLiteral("office_invitation"), {
        col(&OfficeInvitation::id, "id", u"id", ReadAs::optionalInt),
        col(&OfficeInvitation::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&OfficeInvitation::email, "email", u"email", ReadAs::strictText),
        col(&OfficeInvitation::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp.required(), WriteAs::utcTimestamp),
        col(&OfficeInvitation::acceptedAt, "accepted_at", u"accepted_at", ReadAs::strictTimestamp, WriteAs::utcTimestamp),
    }};
    return description;
}

OfficeInvitation OfficeInvitation::fromJson(const Row& row)
{
    return tableOf<OfficeInvitation>().fromJson(row);
}

Row OfficeInvitation::toJson() const
{
    return tableOf<OfficeInvitation>().toJson(*this);
}
