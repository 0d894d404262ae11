#pragma once

#include <memory>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"

class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// The patient record's view model for the route's arguments, its collaborators from the locator.
std::shared_ptr<PatientDetailViewModel> createPatientDetailViewModel(ServiceLocator& locator,
                                                                     const PatientDetailRouteArgs& args);

// The patient record's page for a PatientDetailRoute.
QWidget* createPatientDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
