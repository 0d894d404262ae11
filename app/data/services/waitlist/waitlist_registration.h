#pragma once

#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ServiceLocator;

// WaitlistMatchingService, created at once over the live lists of entries, therapists, appointments,
// practice and patients; needs those services and HolidayService registered.
void registerWaitlistMatchingService(ServiceLocator& locator, const Clock& clock, Scheduler& scheduler);
