#pragma once

// The page builder of the lock layer, for the composition root. It looks up its services when built.

class QWidget;
class ServiceLocator;

// The lock layer over `page` (what it shows blurred behind the lock screen). Uses the registered
// AppLockService (none: the layer never shows), TrackingService, the appointment services and the root router.
QWidget* createAppLockOverlay(ServiceLocator& locator, QWidget* page);
