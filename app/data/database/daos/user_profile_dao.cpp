#include "app/data/database/daos/user_profile_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

UserProfile readRow(const SqlRow& row)
{
    UserProfile e;
    e.id = column::integer(row, u"id"_s);
    e.uuid = column::text(row, u"uuid"_s);
    e.officeId = column::integer(row, u"officeId"_s);
    e.email = column::text(row, u"email"_s);
    e.firstName = column::optionalText(row, u"firstName"_s);
    e.lastName = column::optionalText(row, u"lastName"_s);
    e.imageUrl = column::optionalText(row, u"imageUrl"_s);
    e.role = column::text(row, u"role"_s);
    e.unlockPinHash = column::optionalText(row, u"unlockPinHash"_s);
    e.unlockPinSalt = column::optionalText(row, u"unlockPinSalt"_s);
    e.unlockPinUpdatedAt = column::optionalInstant(row, u"unlockPinUpdatedAt"_s);
    e.createdAt = column::instant(row, u"createdAt"_s);
    e.confirmActivePrescription = column::optionalFlag(row, u"confirm_active_prescription"_s);
    return e;
}

void writeRow(const UserProfile& e, SqlArgs& values)
{
    values.reserve(13);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.uuid));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.firstName));
    values.push_back(column::of(e.lastName));
    values.push_back(column::of(e.imageUrl));
    values.push_back(column::of(e.role));
    values.push_back(column::of(e.unlockPinHash));
    values.push_back(column::of(e.unlockPinSalt));
    values.push_back(column::of(e.unlockPinUpdatedAt));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.confirmActivePrescription));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM user_profile"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM user_profile"_s,
        .observeById = u"SELECT * FROM user_profile WHERE id = ?1"_s,
        .deleteById = u"DELETE FROM user_profile WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM user_profile WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<UserProfile>& UserProfileDao::mapping()
{
    static const TableMapping<UserProfile> instance{
        u"user_profile"_s,
        {u"id"_s, u"uuid"_s, u"officeId"_s, u"email"_s, u"firstName"_s, u"lastName"_s, u"imageUrl"_s, u"role"_s,
         u"unlockPinHash"_s, u"unlockPinSalt"_s, u"unlockPinUpdatedAt"_s, u"createdAt"_s,
         u"confirm_active_prescription"_s},
        writeRow,
        readRow,
    };
    return instance;
}

UserProfileDao::UserProfileDao(const std::shared_ptr<SqliteConnection>& database,
                               const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

UserProfileDao::~UserProfileDao() = default;

namespace {
const QString kByUuid = u"SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1"_s;
} // namespace

QCoro::Task<std::optional<UserProfile>> UserProfileDao::findByUuid(QString uuid)
{
    co_return queryAdapter_.querySync(kByUuid, mapping_.read, {uuid});
}

Stream<std::optional<UserProfile>> UserProfileDao::observeByUuid(QString uuid)
{
    return queryAdapter_.queryStream(kByUuid, mapping_.read, mapping_.table, {uuid});
}

LUMRIK_DAO_INSTANTIATE(Entity, UserProfile);
