#pragma once

// How the start-up builds the billing services, each at its own place in the registration order of
// registerAppServices (app/ui/office/main/app_services.cpp, where the comments name the places).

#include "platform/time/clock.h"

class ServiceLocator;

// InvoiceNumberService, created at once; needs the BackendClient registered.
void registerInvoiceNumberService(ServiceLocator& locator);
// InvoiceCancellationService, created at once; needs the UniversalEntityService, the
// UniversalOneToManyService and the InvoiceNumberService registered.
void registerInvoiceCancellationService(ServiceLocator& locator, const Clock& clock);
// SmallBusinessService, created on first lookup; needs the UniversalEntityService, the InvoiceItemDao, the
// TherapistService and the AppointmentService by then.
void registerSmallBusinessService(ServiceLocator& locator, const Clock& clock);
// GkvStammdatenImportService, created on first lookup; needs the UniversalEntityService, the OfficeService,
// the BackendClient and the HealthInsurerDao and GkvTariffDao by then.
void registerGkvStammdatenImportService(ServiceLocator& locator);
// GkvBillingService, created on first lookup; needs the UniversalEntityService, the OfficeService and the
// AppointmentTreatmentDao by then.
void registerGkvBillingService(ServiceLocator& locator, const Clock& clock);
// BankTransactionService (created at once, with the UniversalEntityService) and BankApiDebugService
// (created at once, with the BackendClient).
void registerBankServices(ServiceLocator& locator);
// DatevExportService, created on first lookup.
void registerDatevExportService(ServiceLocator& locator, const Clock& clock);
