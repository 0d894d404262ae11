#pragma once

#include <functional>

#include <QString>

#include "platform/values/row.h"

class Clock;
class ServiceLocator;

// OnboardingFinisher (created on first lookup): needs OnboardingFlags, OfficeService, UniversalEntityService,
// UniversalOneToManyService and BackendClient; takes AppLockService for the PIN when it is registered.
// `track` records a usage event (the usage tracking lives above the data layer).
void registerOnboardingFinisher(ServiceLocator& locator, Clock& clock,
                                std::function<void(const QString& event, Row properties)> track);
