#pragma once

// The calendar's data services for the start-up's registration, one function per place in its order, so
// that the composition root stays a list of calls.

#include <memory>

#include "app/data/services/appointments/appointment_service.h"
#include "platform/time/clock.h"

class OfficeImageUploader;
class Preferences;
class ServiceLocator;

// CalendarGlobals, created at once: the event store and the calendar's shared values.
void registerCalendarGlobals(ServiceLocator& locator, const Clock& clock);
// TherapistService, created at once; needs the generic services registered by then.
void registerTherapistService(ServiceLocator& locator, std::shared_ptr<OfficeImageUploader> images);
// AppointmentService, created at once and listening from then on; needs the generic services, the
// AppointmentDao and CalendarGlobals registered by then.
void registerAppointmentService(ServiceLocator& locator, const Clock& clock, PracticeDocumentVersion documentVersion);
// CalendarPreferencesService, created on first lookup.
void registerCalendarPreferencesService(ServiceLocator& locator, std::shared_ptr<Preferences> preferences);
// CalendarConnectionService, created on first lookup.
void registerCalendarConnectionService(ServiceLocator& locator);
