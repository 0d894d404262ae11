/*
 * Declares the user profile access: the entity base's operations plus two lookups by uuid.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/user_profile.h"

LUMRIK_DAO_EXTERN(Entity, UserProfile);

// Table "user_profile".
class UserProfileDao : public EntityDao<UserProfile> {
public:
    UserProfileDao(const std::shared_ptr<SqliteConnection>& database,
                   const std::shared_ptr<ChangeListener>& changeListener);
    ~UserProfileDao() override;

    // The uuid is passed by value, so the coroutine holds its own copy and the caller's string may
    // go away.
    QCoro::Task<std::optional<UserProfile>> findByUuid(QString uuid);
    Stream<std::optional<UserProfile>> observeByUuid(QString uuid);

    // The table's columns, row writer and row reader.
    static const TableMapping<UserProfile>& mapping();
};
