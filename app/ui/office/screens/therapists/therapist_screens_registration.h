#pragma once

// The page builders of the therapist screens, for the route table and the main scaffold. Each looks up its
// services when the page is built.

#include "app/ui/office/navigation/route_def.h"

// The tabs of this folder: the "Therapeuten" tab.
void registerTherapistTabPages(TabPageFactories& pages);
// The "Therapeuten" tab (TherapistsRoute). Needs TherapistService, OfficeService, UniversalEntityService
// and ToastService; PermissionService when registered.
QWidget* createTherapistsScreen(ServiceLocator& locator, const PageRouteInfo& route);
// TherapistDetailRoute with its arguments (no therapist: the creation form). Needs the therapist, office,
// universal, holiday, reassignment, app-lock, permission and toast services and the backend client.
QWidget* createTherapistDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
// ShiftScheduleRoute with its therapist. Needs the office, universal, reassignment and toast services.
QWidget* createShiftScheduleScreen(ServiceLocator& locator, const PageRouteInfo& route);
