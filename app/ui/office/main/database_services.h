#pragma once

#include <memory>

class AppDatabase;
class Clock;
class ServiceLocator;

// Registers the opened database, each of its 38 data-access objects under its own type (they live as
// long as the database) and the invoice seen-state service over it (stamped by `clock`), in this order.
void registerDatabaseServices(ServiceLocator& locator, const std::shared_ptr<AppDatabase>& database,
                              const Clock& clock);
