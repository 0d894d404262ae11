#include "app/data/services/account/user_profile_service.h"

#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/services/media/office_image_uploader.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

UserProfileServiceImpl::UserProfileServiceImpl(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

UserProfileServiceImpl::~UserProfileServiceImpl() = default;

QCoro::Task<bool> UserProfileServiceImpl::uploadImageFromBytes(qint64 userProfileId, QByteArray bytes, QString extension)
{
    const std::optional<QString> address = co_await dependencies_.images->upload(std::move(bytes), std::move(extension));
    if (!address)
        co_return false;
    co_return co_await writeImageUrl(userProfileId, address);
}

QCoro::Task<bool> UserProfileServiceImpl::removeImage(qint64 userProfileId)
{
    co_return co_await writeImageUrl(userProfileId, std::nullopt);
}

QCoro::Task<bool> UserProfileServiceImpl::pickAndUploadImage(qint64 userProfileId)
{
    std::optional<PickedImage> picked = co_await dependencies_.images->pickImage();
    if (!picked)
        co_return false;
    co_return co_await uploadImageFromBytes(userProfileId, std::move(picked->bytes),
                                            picked->extension.value_or(u"png"_s));
}

QCoro::Task<bool> UserProfileServiceImpl::writeImageUrl(qint64 userProfileId, std::optional<QString> address)
{
    try {
        Row fields = Row::object();
        fields["image_url"] = address ? Row(address->toStdString()) : Row();
        co_return co_await dependencies_.entities->updateFields<UserProfile>(userProfileId, std::move(fields));
    } catch (...) {
        devLog(u"Profilbild konnte nicht gesetzt werden: "_s + describeError(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<std::optional<UserProfile>> UserProfileServiceImpl::createLocalUser(QString firstName, QString lastName)
{
    try {
        Row params = Row::object();
        params["p_first_name"] = firstName.trimmed().toStdString();
        params["p_last_name"] = lastName.trimmed().toStdString();
        params["p_role"] = "receptionist";
        Row answer = co_await dependencies_.client->rpc(u"create_local_office_user"_s, std::move(params));
        if (answer.is_array())
            answer = answer.empty() ? Row() : Row(answer.front());
        if (!answer.is_object())
            co_return std::nullopt;
        UserProfile profile = UserProfile::fromJson(answer);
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
    if (data.is_object() && data.value("ok", Row()) == Row(true))
        co_return AccountDeletionResult{data.value("office_deletion_requested", Row()) == Row(true)};
    QString message = u"Konto konnte nicht gelöscht werden."_s;
    if (data.is_object() && data.contains("error")) {
        const Row& error = data.at("error");
        message = error.is_string() ? rowString(error) : QString::fromStdString(error.dump());
    }
    throw StateError(message);
}
