#pragma once

class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// The page of ReportRoute with its view model. Needs ToastService, UniversalEntityService,
// ReportDraftService and BackendClient; TrackingService, Clock and Scheduler when registered.
QWidget* createReportScreen(ServiceLocator& locator, const PageRouteInfo& route);
