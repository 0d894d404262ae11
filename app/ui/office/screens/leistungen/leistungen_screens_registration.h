#pragma once

class QWidget;
class ServiceLocator;

// The service catalogue (LeistungenRoute). Needs UniversalEntityService, UniversalOneToManyService,
// OfficeService, BackendClient and ToastService; listens to the SubscriptionService's first load when it
// is registered.
QWidget* createLeistungenScreen(ServiceLocator& locator);
