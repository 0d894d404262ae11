#pragma once

// The composition root's entries for the access services, each to be called at its place in the
// registration order.

#include <functional>
#include <memory>

class AppLockServiceImpl;
class Clock;
class Scheduler;
class ServiceLocator;

// AppLockService (created at once), after the generic services: needs the BackendClient, the
// UniversalEntityService and the UserProfileDao. Readable PIN copies go to the UnlockPinService once it is
// registered. `isTestPractice` reads the public configuration's test-practice flag (none: never a test
// practice). Answers the instance for the services built on it (the audit actor).
std::shared_ptr<AppLockServiceImpl> registerAppLockService(ServiceLocator& locator, Clock& clock, Scheduler& scheduler,
                                                           std::function<bool()> isTestPractice = {});
// UnlockPinService (created on first lookup): needs the BackendClient.
void registerUnlockPinService(ServiceLocator& locator);
// PermissionService (created on first lookup; reset() disposes it): follows the AppLockService and the
// OfficeService when they are registered by its first lookup.
void registerPermissionService(ServiceLocator& locator);
