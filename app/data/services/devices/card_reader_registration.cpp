/*
 * Binds the card reader interface to its channel-based implementation through a factory that keeps
 * its own copy of the guarded messenger pointer.
 */
#include "app/data/services/devices/card_reader_registration.h"

#include <memory>

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/card_reader_service_impl.h"

void registerCardReaderService(ServiceLocator& locator, QPointer<BinaryMessenger> messenger)
{
    locator.registerLazySingleton<CardReaderService>(
        [messenger] { return std::make_shared<CardReaderServiceImpl>(messenger); });
}
