#pragma once

#include <memory>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"

class ServiceLocator;
struct PrescriptionDetailRouteArgs;

// The view model of the prescription record for the route's patient and prescription (none: a new one),
// wired to the locator's services; the question before saving without treatments is the kit's alert.
// Null without a patient in the arguments.
std::shared_ptr<PrescriptionDetailViewModel> createPrescriptionDetailViewModel(ServiceLocator& locator,
                                                                               const PrescriptionDetailRouteArgs& args);

class QWidget;
struct PageRouteInfo;

// The prescription record for the route; null without a patient in the arguments.
QWidget* createPrescriptionDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
