#pragma once

// The page builder of PatientWizardRoute. Needs UniversalEntityService, UniversalAssociationService,
// OfficeService, PrescriptionService, SlotAppointmentBooking, DraggedSlotDuration and ToastService; uses
// AddressService when registered.

#include "app/ui/office/screens/patients/wizard/patient_wizard_view_model.h"

struct PageRouteInfo;
struct PatientWizardRouteArgs;
class QWidget;
class ServiceLocator;

// The view model's arguments from the route's (none: a new patient without a name).
PatientWizardArgs patientWizardArgsFrom(const PatientWizardRouteArgs* route);
QWidget* createPatientWizardScreen(ServiceLocator& locator, const PageRouteInfo& route);
