/*
 * Supplies EntityDao with the SQL texts and the row mapping for office invitations, so the common
 * operations need no code of their own here. The default list holds invitations not yet accepted,
 * newest first.
 */
#include "app/data/database/daos/office_invitation_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // Acceptance filters getAll alone: once accepted_at is set, a row drops out of that list but
    // is still found by observeById and observeAllIncludingDeleted.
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
    static const TableMapping<OfficeInvitation> instance = tableMapping(tableOf<OfficeInvitation>());
    return instance;
}

OfficeInvitationDao::OfficeInvitationDao(const std::shared_ptr<SqliteConnection>& database,
                                         const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

OfficeInvitationDao::~OfficeInvitationDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, OfficeInvitation);
