#pragma once

#include <memory>

#include <QPointer>

#include "platform/channels/binary_messenger.h"

class BackendClient;
class Clock;
class ServiceLocator;

// Registers PrescriptionScanService, created on its first lookup with a text recognition of its own on the
// runner's messenger (none: recognition is unavailable), a parser on `clock` (which must outlive the
// locator) and the AI helpers on `client`.
void registerPrescriptionScanService(ServiceLocator& locator, std::shared_ptr<BackendClient> client,
                                     QPointer<BinaryMessenger> messenger, const Clock& clock);
