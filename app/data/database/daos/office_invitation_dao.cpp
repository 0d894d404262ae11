#include "app/data/database/daos/office_invitation_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

OfficeInvitation readRow(const SqlRow& row)
{
    OfficeInvitation e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.email = column::text(row, u"email"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.acceptedAt = column::optionalInstant(row, u"accepted_at"_s);
    return e;
}

void writeRow(const OfficeInvitation& e, SqlArgs& values)
{
    values.reserve(5);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.acceptedAt));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM office_invitation"_s,
        .observeById = u"SELECT * FROM office_invitation WHERE id = ?1"_s,
        .deleteById = u"DELETE FROM office_invitation WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM office_invitation WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<OfficeInvitation>& OfficeInvitationDao::mapping()
{
    static const TableMapping<OfficeInvitation> instance{
        u"office_invitation"_s,
        {u"id"_s, u"office_id"_s, u"email"_s, u"created_at"_s, u"accepted_at"_s},
        writeRow,
        readRow,
    };
    return instance;
}

OfficeInvitationDao::OfficeInvitationDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

OfficeInvitationDao::~OfficeInvitationDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, OfficeInvitation);
