#pragma once

// The account service against the embedded backend and a real local database on the fake clock: practice
// A's signed-in user, the picture uploader with a picker the test controls.

#include <memory>

#include "app/data/services/account/user_profile_service.h"
#include "app/data/services/office/office_image_uploader.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

namespace profile_test {

struct ProfileWorld : sync_test::SyncWorld {
    std::shared_ptr<UserProfileDao> profiles = sync_test::daoOf(database.db, &AppDatabase::userProfileDao);
    std::shared_ptr<media_test::FakeImagePicker> picker = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<OfficeImageUploader> images = std::make_shared<OfficeImageUploader>(
        client, std::make_shared<media_test::FakeOfficeIds>(officeA), picker);
    std::shared_ptr<UserProfileServiceImpl> accounts = std::make_shared<UserProfileServiceImpl>(
        UserProfileServiceImpl::Dependencies{client, sync_test::unowned(entities), profiles, images});

    // The signed-in user's own profile row on the backend.
    Row ownProfile()
    {
        return run(service.from(QStringLiteral("user_profile"))
                       .select()
                       .eq(QStringLiteral("uuid"), rowValue(client->currentSession()->user.id))
                       .single());
    }
    qint64 ownProfileId() { return ownProfile()["id"].get<qint64>(); }
    void setRole(const char* role)
    {
        run(service.from(QStringLiteral("user_profile")).update(Row{{"role", role}}).eq(QStringLiteral("id"), ownProfileId()).execute());
    }
};

} // namespace profile_test
