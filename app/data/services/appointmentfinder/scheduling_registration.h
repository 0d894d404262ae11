#pragma once

// The scheduling services for the start-up's registration, one function per place in its order, so that the
// composition root stays a list of calls.

#include <memory>

#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class BackendClient;
class SchedulingDataSource;
class ServiceLocator;

// AvailabilityServiceGemini and AvailabilityService, created at once (the AI input log follows them).
void registerAvailabilityServices(ServiceLocator& locator, std::shared_ptr<BackendClient> client, const Clock& clock,
                                  Scheduler& scheduler);
// HolidayService, created at once.
void registerHolidayService(ServiceLocator& locator);
// AppointmentSuggestionsService, created at once; needs both availability services registered.
void registerAppointmentSuggestionsService(ServiceLocator& locator);
// CalendarImportService, created on first lookup; needs the UniversalEntityService registered by then.
void registerCalendarImportService(ServiceLocator& locator, const Clock& clock);
// The lists of the therapist and appointment data services (both registered by the call) and the practice
// row, for the services that plan over them.
std::shared_ptr<SchedulingDataSource> schedulingDataSource(ServiceLocator& locator);
// TherapistReassignmentService, created at once, reading through schedulingDataSource.
void registerTherapistReassignmentService(ServiceLocator& locator, const Clock& clock);
// AppointmentFinderPreviewService, created at once; needs HolidayService registered.
void registerAppointmentFinderPreviewService(ServiceLocator& locator, const Clock& clock);
