#pragma once

// The page builders of the patient screens, for the route table and the main scaffold. Each looks up its
// services when the page is built.

#include "app/ui/office/navigation/route_def.h"

// The tabs of this folder: the "Patienten" tab.
void registerPatientTabPages(TabPageFactories& pages);

// The "Patienten" tab (PatientsRoute). Needs PatientService, UniversalEntityService and ToastService.
QWidget* createPatientsScreen(ServiceLocator& locator, const PageRouteInfo& route);
// PatientSelectionRoute with its arguments (none: a selection without slot and mode). Needs PatientService,
// UniversalEntityService, PrescriptionService, SlotAppointmentBooking, DraggedSlotDuration and ToastService.
QWidget* createPatientSelectionScreen(ServiceLocator& locator, const PageRouteInfo& route);
