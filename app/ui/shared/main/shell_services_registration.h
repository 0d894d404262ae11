#pragma once

// The composition root's entries for the shell's small services, each to be called at its place in the
// registration order. Every one looks up only services registered before it.

#include <memory>

class Preferences;
class ServiceLocator;

// PublicConfigService (created on first lookup): needs the BackendClient.
void registerPublicConfigService(ServiceLocator& locator);
// AdminFeedbackSeenService (created on first lookup).
void registerAdminFeedbackSeenService(ServiceLocator& locator);
// FeedbackService and PrivacyConsentService (created on first lookup): need the BackendClient and the
// OfficeService.
void registerFeedbackAndConsentServices(ServiceLocator& locator, std::shared_ptr<Preferences> preferences);
// PublicDataService (created on first lookup): needs the BackendClient.
void registerPublicDataService(ServiceLocator& locator);
