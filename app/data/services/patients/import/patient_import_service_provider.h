#pragma once

// Registration of PatientImportService for the start-up's service registration: a lazy singleton (made
// on first lookup), after the generic entity service and the backend client are registered.

class Clock;
class ServiceLocator;

// On first lookup the service takes the locator's UniversalEntityService and BackendClient.
void providePatientImportService(ServiceLocator& locator, Clock& clock);
