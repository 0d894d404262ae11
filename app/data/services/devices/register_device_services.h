#pragma once

#include <QPointer>

#include "platform/channels/binary_messenger.h"

class ServiceLocator;

// Registers ScannerService (lazy) on the runner's messenger, at its place in the registration order.
void registerScannerService(ServiceLocator& locator, QPointer<BinaryMessenger> messenger);
