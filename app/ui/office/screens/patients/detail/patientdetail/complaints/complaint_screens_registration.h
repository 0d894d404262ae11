#pragma once

// The page builders of the complaints page and the create-complaint page, for the route table.

class QWidget;
class ServiceLocator;
struct PageRouteInfo;

QWidget* createComplaintsScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createCreateComplaintScreen(ServiceLocator& locator, const PageRouteInfo& route);
