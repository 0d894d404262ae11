#pragma once

#include <functional>

#include <QString>

#include "platform/values/row.h"

class Clock;
class ServiceLocator;

// OnboardingFinisher and DemoDataSeeder (each created on first lookup): need OnboardingFlags, OfficeService,
// UniversalEntityService, UniversalOneToManyService, UniversalAssociationService, BackendClient and the
// therapist-treatment and prescription-treatment DAOs; the finisher takes AppLockService for the PIN when it
// is registered. `track` records a usage event (the usage tracking lives above the data layer).
void registerOnboardingServices(ServiceLocator& locator, Clock& clock,
                                std::function<void(const QString& event, Row properties)> track);
