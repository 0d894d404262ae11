#pragma once

class Clock;
class ServiceLocator;

// DraggedSlotDuration (created at once) and SlotAppointmentBooking (created on first lookup). The booking
// needs at its first lookup: ToastService, PermissionService, AppointmentDao, OfficeService,
// UniversalEntityService, UniversalAssociationService, BackendClient, AppLockService and TrackingService.
void registerSlotBooking(ServiceLocator& locator, const Clock& clock);
