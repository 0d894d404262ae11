#pragma once

// The practice service as the start-up builds it, over a SyncWorld: practice A's client, the world's
// database and generic services, and an image picker whose user picks nothing.

#include <memory>

#include "app/data/services/office/office_service_impl.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

namespace sync_test {

inline std::shared_ptr<OfficeServiceImpl> officeServiceOf(
    SyncWorld& world, std::shared_ptr<media_test::FakeImagePicker> pictures = std::make_shared<media_test::FakeImagePicker>())
{
    return std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = world.client,
                                        .officeDao = daoOf(world.database.db, &AppDatabase::officeDao),
                                        .userProfileDao = daoOf(world.database.db, &AppDatabase::userProfileDao),
                                        .entities = unowned(world.entities),
                                        .imagePicker = std::move(pictures)},
        world.clock, world.scheduler);
}

} // namespace sync_test
