#pragma once

class Clock;
class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// DraggedSlotDuration (created at once) and SlotAppointmentBooking (created on first lookup). The booking
// needs at its first lookup: ToastService, PermissionService, AppointmentDao, OfficeService,
// UniversalEntityService, UniversalAssociationService, BackendClient, AppLockService and TrackingService.
void registerSlotBooking(ServiceLocator& locator, const Clock& clock);

// The long-lived NewAppointmentsMail: its answer may come after the planner page that asked for it has
// closed. Needs BackendClient and ToastService.
void registerNewAppointmentsMail(ServiceLocator& locator);

// The planner page of AddAppointmentFinderRoute, its view model filled from the locator.
QWidget* createAddAppointmentFinderScreen(ServiceLocator& locator, const PageRouteInfo& route);
