#pragma once

// The page builders of the patient questionnaire's start page, personal-data page, anamnesis
// page and end page: the only
// place that reads the service locator for them.

class QWidget;
class ServiceLocator;
struct PageRouteInfo;

QWidget* createPatientFormOverviewScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createPatientQuestionnaireScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createPatientAnamneseScreen(ServiceLocator& locator, const PageRouteInfo& route);
QWidget* createPatientQuestionnaireCompleteScreen(ServiceLocator& locator, const PageRouteInfo& route);
