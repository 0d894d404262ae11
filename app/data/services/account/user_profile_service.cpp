/*
 * Passes picture changes to shared image helpers, and calls the backend itself to create local
 * users and delete the account. The picture methods return the helper's task and add little more
 * than the failure text. The two backend methods report trouble differently: createLocalUser turns
 * every exception into an empty result, while deleteOwnAccount throws and leaves the handling to
 * its caller.
 */
#include "app/data/services/account/user_profile_service.h"

#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/services/media/image_url_writes.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

UserProfileServiceImpl::UserProfileServiceImpl(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

UserProfileServiceImpl::~UserProfileServiceImpl() = default;

namespace {

const QString kImageFailure = u"Profilbild konnte nicht gesetzt werden: "_s;

} // namespace

QCoro::Task<bool> UserProfileServiceImpl::uploadImageFromBytes(qint64 userProfileId, QByteArray bytes, QString extension)
{
    return uploadImageUrl<UserProfile>(dependencies_.images, dependencies_.entities, userProfileId, std::move(bytes),
                                       std::move(extension), kImageFailure);
}

QCoro::Task<bool> UserProfileServiceImpl::removeImage(qint64 userProfileId)
{
    return writeImageUrl<UserProfile>(dependencies_.entities, userProfileId, std::nullopt, kImageFailure);
}

QCoro::Task<std::optional<bool>> UserProfileServiceImpl::pickAndUploadImage(qint64 userProfileId)
{
    return pickAndUploadImageUrl<UserProfile>(dependencies_.images, dependencies_.entities, userProfileId, kImageFailure);
}

QCoro::Task<std::optional<UserProfile>> UserProfileServiceImpl::createLocalUser(QString firstName, QString lastName)
{
    try {
        Row params = Row::object();
        params["p_first_name"] = firstName.trimmed().toStdString();
        params["p_last_name"] = lastName.trimmed().toStdString();
        params["p_role"] = "receptionist";
        Row answer = co_await dependencies_.client->rpc(u"create_local_office_user"_s, std::move(params));
        // The answer may be one object or a list of rows. A list is reduced to its first row, and
        // an empty list becomes null, which the object check below turns into an empty result.
        if (answer.is_array())
            answer = answer.empty() ? Row() : Row(answer.front());
        if (!answer.is_object())
            co_return std::nullopt;
        UserProfile profile = UserProfile::fromJson(answer);
        // The local copy is built from the backend's row, not from the arguments, so it can only
        // be written once that row has arrived.
        co_await dependencies_.userProfiles->insertOrUpdate(profile);
        co_return profile;
    } catch (...) {
        devLog(u"Benutzer konnte nicht angelegt werden: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<AccountDeletionResult> UserProfileServiceImpl::deleteOwnAccount()
{
    const FunctionResponse response = co_await dependencies_.client->invoke(u"delete_own_account"_s, Row::object());
    const Row& data = response.data;
    // Comparing with a JSON true makes a missing key, which reads as null, count as not confirmed.
    if (data.is_object() && data.value("ok", Row()) == Row(true))
        co_return AccountDeletionResult{data.value("office_deletion_requested", Row()) == Row(true)};
    QString message = u"Konto konnte nicht gelöscht werden."_s;
    if (data.is_object() && data.contains("error")) {
        const Row& error = data.at("error");
        // A text error is used as it is; any other JSON value is dumped so that its content still
        // reaches the message.
        message = error.is_string() ? rowString(error) : QString::fromStdString(error.dump());
    }
    throw StateError(message);
}
