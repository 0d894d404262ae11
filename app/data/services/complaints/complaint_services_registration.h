#pragma once

// The composition root's entry for the complaint service, to be called at its place in the registration
// order.

class Clock;
class ServiceLocator;

// ComplaintService (created at once): needs the BackendClient and the ComplaintDao.
void registerComplaintService(ServiceLocator& locator, const Clock& clock);
