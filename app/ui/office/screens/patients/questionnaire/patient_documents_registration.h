#pragma once

class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// The documents page of the questionnaire for the route's patient.
QWidget* createPatientDocumentsScreen(ServiceLocator& locator, const PageRouteInfo& route);
