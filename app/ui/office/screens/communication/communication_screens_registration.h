#pragma once

#include <QString>

#include "app/data/entities/sent_email.h"
#include "app/ui/office/navigation/route_def.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"

// The tab of this folder: the communication screen behind the rail's "Nachrichten".
void registerCommunicationTabPages(TabPageFactories& pages);

// Needs UniversalEntityService, OfficeService, BackendClient and ToastService; uses PermissionService,
// SalutationService, PatientService, InvoicePdfService, PdfOutput and Clock when registered.
QWidget* createCommunicationScreen(ServiceLocator& locator);
// The pages the communication screen and a patient's messages push.
QWidget* createSentEmailDetailScreen(ServiceLocator& locator, SentEmailDetailScreen::Arguments arguments);
QWidget* createBriefversandDetailScreen(ServiceLocator& locator, SentEmail email, QString patientName);
// The approval page of a held mail. Needs BackendClient, UniversalEntityService and ToastService; uses Clock.
QWidget* createPendingAppointmentMailScreen(ServiceLocator& locator, SentEmail email, QString patientName);
// The editor behind EmailTemplateDetailRoute. Needs OfficeService, EmailTemplateDao, UniversalEntityService and
// ToastService.
QWidget* createEmailTemplateDetailScreen(ServiceLocator& locator, const PageRouteInfo& route);
