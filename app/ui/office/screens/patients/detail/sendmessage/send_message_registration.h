#pragma once

#include <QWidget>

#include "app/data/entities/patient.h"

class ServiceLocator;

// The send-message page of a patient. Needs UniversalEntityService, OfficeService, BackendClient and
// ToastService.
QWidget* createSendMessageScreen(ServiceLocator& locator, const Patient& patient);
