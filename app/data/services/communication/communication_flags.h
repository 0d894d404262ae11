#pragma once

// The process-wide flags of the patient messages, shared by the screens that make the backend hold an
// e-mail for approval and the navigation rail that points at them. One instance lives in the service
// locator (registerCommunicationFlags).

#include <memory>

#include "platform/reactive/change_notifier.h"

class ServiceLocator;

struct CommunicationFlags {
    // Raised when a user action made the backend hold an e-mail for approval; the profile's reset
    // lowers it.
    std::shared_ptr<ValueNotifier<bool>> heldMailTriggeredByUser = std::make_shared<ValueNotifier<bool>>(false);
};

// The flags and the one-time hint memory (on the device's preferences).
void registerCommunicationFlags(ServiceLocator& locator);
