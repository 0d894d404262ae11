#pragma once

#include <functional>

#include <QString>

#include "app/data/services/onboarding/demo_data_seeder.h"
#include "platform/values/row.h"

class Clock;
class ServiceLocator;

// OnboardingFinisher and DemoDataSeeder (each created on first lookup): need OnboardingFlags, OfficeService,
// UniversalEntityService, UniversalOneToManyService, UniversalAssociationService, BackendClient and the
// therapist-treatment and prescription-treatment DAOs; the finisher takes AppLockService for the PIN and the
// seeder ComplaintService for the demo complaints when they are registered. `track` records a usage event and `documentVersion` gives the current version of a practice
// document (both live above the data layer).
void registerOnboardingServices(ServiceLocator& locator, Clock& clock,
                                std::function<void(const QString& event, Row properties)> track,
                                DemoDataSeeder::DocumentVersion documentVersion);
