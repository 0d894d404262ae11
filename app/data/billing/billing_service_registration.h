#pragma once

// How the start-up builds the billing services, each at its own place in the registration order (see
// app/data/di/service_locator_init.cpp, where the comments name the places).

#include "platform/time/clock.h"

class ServiceLocator;

// InvoiceNumberService (created at once); needs the BackendClient.
void registerInvoiceNumberService(ServiceLocator& locator);
// InvoiceCancellationService (created at once); needs the UniversalEntityService, the
// UniversalOneToManyService and the InvoiceNumberService.
void registerInvoiceCancellationService(ServiceLocator& locator, Clock& clock);
// SmallBusinessService (created on first lookup); needs the UniversalEntityService, the InvoiceItemDao and
// the AppointmentTreatmentDao.
void registerSmallBusinessService(ServiceLocator& locator, Clock& clock);
