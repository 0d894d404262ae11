#pragma once

// The account service: profile pictures of the practice's users, local practice users without a login of
// their own, and deleting the signed-in user's own account. It keeps no state.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/user_profile.h"

class BackendClient;
class OfficeImageUploader;
class UniversalEntityService;
class UserProfileDao;

struct AccountDeletionResult {
    // Besides the user's own access, the deletion of the whole practice was requested: no other user with
    // a login of their own is left.
    bool officeDeletionRequested = false;
};

class UserProfileService {
public:
    virtual ~UserProfileService() = default;
    // Stores the picture and writes its address as the profile's "image_url"; false when either fails.
    virtual QCoro::Task<bool> uploadImageFromBytes(qint64 userProfileId, QByteArray bytes,
                                                   QString extension = QStringLiteral("png")) = 0;
    virtual QCoro::Task<bool> removeImage(qint64 userProfileId) = 0;
    // As uploadImageFromBytes with a picture the user picks; none when nothing was picked.
    virtual QCoro::Task<std::optional<bool>> pickAndUploadImage(qint64 userProfileId) = 0;
    // A receptionist without login, stored locally too; none on any failure (logged).
    virtual QCoro::Task<std::optional<UserProfile>> createLocalUser(QString firstName, QString lastName) = 0;
    // Fails with a German message when the backend refuses; a failure of the call itself passes through.
    virtual QCoro::Task<AccountDeletionResult> deleteOwnAccount() = 0;
};

class UserProfileServiceImpl final : public UserProfileService {
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UserProfileDao> userProfiles;
        std::shared_ptr<OfficeImageUploader> images;
    };
    explicit UserProfileServiceImpl(Dependencies dependencies);
    ~UserProfileServiceImpl() override;

    QCoro::Task<bool> uploadImageFromBytes(qint64 userProfileId, QByteArray bytes,
                                           QString extension = QStringLiteral("png")) override;
    QCoro::Task<bool> removeImage(qint64 userProfileId) override;
    QCoro::Task<std::optional<bool>> pickAndUploadImage(qint64 userProfileId) override;
    QCoro::Task<std::optional<UserProfile>> createLocalUser(QString firstName, QString lastName) override;
    QCoro::Task<AccountDeletionResult> deleteOwnAccount() override;

private:
    Dependencies dependencies_;
};

// The service type registered under its own name; it carries no operations.
class OfficeContextService {
public:
    virtual ~OfficeContextService() = default;
};
