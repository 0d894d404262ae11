/*
 * Gives the locator a factory for the scanner service; the lambda holds its own copy of the
 * guarded messenger pointer.
 */
#include "app/data/services/devices/register_device_services.h"

#include <memory>

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/scanner_service.h"

void registerScannerService(ServiceLocator& locator, QPointer<BinaryMessenger> messenger)
{
    locator.registerLazySingleton<ScannerService>(
        [messenger] { return std::make_shared<ScannerService>(messenger); });
}
