#pragma once

#include <memory>

#include "app/data/entities/appointment_with_details.h"

class AppointmentDetailViewModel;
class QWidget;
class ServiceLocator;
struct PageRouteInfo;

// The view model of one opened appointment with its collaborators from the locator and the kit's dialogs,
// file picker and clipboard. Needs at lookup: ToastService, the three generic services, BackendClient,
// AppointmentService, PrescriptionService, PatientService, PatientImageService, PatientSignatureDao,
// HeilpraktikerServiceBlockItemDao, OfficeService, ComplaintService, PainAreaService, AppLockService,
// PermissionService and TherapistService; CalendarSession, CommunicationFlags and the PDF service of the
// prescription's appointments when registered.
std::shared_ptr<AppointmentDetailViewModel> createAppointmentDetailViewModel(ServiceLocator& locator,
                                                                             const AppointmentWithDetails& appointment);

// The page of AppointmentDetailRoute: every appointment it switches to gets a content with a new view
// model from the locator. Needs also Scheduler when registered.
QWidget* createAppointmentDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
