#pragma once

// The composition root's entry for the complaint service, to be called at its place in the registration
// order.

class Clock;
class ServiceLocator;

// ComplaintService (created at once): needs the BackendClient and the ComplaintDao.
void registerComplaintService(ServiceLocator& locator, const Clock& clock);
// PainAreaService (created at once) over the registered ComplaintService.
void registerPainAreaService(ServiceLocator& locator);
