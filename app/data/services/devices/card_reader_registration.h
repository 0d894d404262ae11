#pragma once

#include <QPointer>

#include "platform/channels/binary_messenger.h"

class ServiceLocator;

// Registers CardReaderService, created on its first lookup, on the runner's messenger (none: every read
// fails with unsupportedPlatform).
void registerCardReaderService(ServiceLocator& locator, QPointer<BinaryMessenger> messenger);
