#pragma once

// The composition root's entries for the patient services, each to be called at its place in the
// registration order. Every one looks up only services registered before it.

class Clock;
class Scheduler;
class ServiceLocator;

// PatientService (created at once), after the practice service and the media service: needs the
// BackendClient, UniversalEntityService, UniversalDetailsService and OfficeService.
void registerPatientService(ServiceLocator& locator, const Clock& clock);
// AddressService (created on first lookup): needs the BackendClient.
void registerAddressService(ServiceLocator& locator, Scheduler& scheduler);
// SalutationService (created on first lookup, informal until bound): needs the OfficeService.
void registerSalutationService(ServiceLocator& locator);

// The start-up's binding of the salutation to the practice row; nothing when no SalutationService is
// registered. Creates the service if it was not yet.
void bindSalutationToLocalOffice(ServiceLocator& locator);
