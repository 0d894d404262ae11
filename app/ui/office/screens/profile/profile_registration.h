#pragma once

// The account services for the composition root, and the page builders of the profile tab and the legal
// pages for the route table. Each builder looks up its services when the page is built.

#include <memory>

#include "app/ui/office/navigation/route_def.h"

class BackendClient;
class OfficeIdSource;
class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// UserProfileService, made at once: needs UniversalEntityService and UserProfileDao registered; pictures go
// through its own uploader over `client`, `office` and the file dialog.
void registerUserProfileService(ServiceLocator& locator, std::shared_ptr<BackendClient> client,
                                std::shared_ptr<OfficeIdSource> office);
// OfficeContextService, made on first lookup.
void registerOfficeContextService(ServiceLocator& locator);

// The profile tab (ProfileRoute). Needs AppLockService, ToastService, UniversalEntityService, BackendClient
// and UserProfileService; the reload, the consent reset, the practice's onboarding reset and the onboarding
// flags each when registered.
QWidget* createProfileScreen(ServiceLocator& locator, const PageRouteInfo& route);
// The tabs of this folder: the "Profil" tab.
void registerProfileTabPages(TabPageFactories& pages);
// PrivacyRoute and TermsRoute.
QWidget* createPrivacyScreen(const PageRouteInfo& route);
QWidget* createTermsScreen(const PageRouteInfo& route);
