#pragma once

// The anamnesis form editor (AnamnesisFormEditorRoute): its view model from the services, the import
// dialog with the capture sources and the file picker, and the preview.

#include "app/ui/office/navigation/page_route_info.h"

class QWidget;
class ServiceLocator;

// Needs OfficeService, UniversalEntityService, ToastService and BackendClient.
QWidget* createAnamnesisFormEditorScreen(ServiceLocator& locator, const PageRouteInfo& route);
