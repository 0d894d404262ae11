/*
 * Declares the data-access object for office invitations, which adds to EntityDao only a
 * constructor that supplies this table's setup and a static mapping that can be used without an
 * instance.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/office_invitation.h"

LUMRIK_DAO_EXTERN(Entity, OfficeInvitation);

// Table "office_invitation".
class OfficeInvitationDao : public EntityDao<OfficeInvitation> {
public:
    OfficeInvitationDao(const std::shared_ptr<SqliteConnection>& database,
                        const std::shared_ptr<ChangeListener>& changeListener);
    ~OfficeInvitationDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<OfficeInvitation>& mapping();
};
