#pragma once

// The practice document editor (PracticeDocumentEditorRoute): its view model filled from the services,
// and the page.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// Needs OfficeService, UniversalEntityService and ToastService.
QWidget* createPracticeDocumentEditorScreen(ServiceLocator& locator, const PageRouteInfo& route);
