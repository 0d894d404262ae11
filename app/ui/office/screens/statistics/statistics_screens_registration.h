#pragma once

#include <memory>

#include "app/ui/office/navigation/route_def.h"

class Clock;
class QWidget;
class ServiceLocator;
class StatisticsViewModel;
struct SelectionEmailArgs;

// The statistics view model with its collaborators: AppointmentService, UniversalEntityService,
// UniversalOneToManyService, InvoiceItemDao, OfficeService, HolidayService, BackendClient and ToastService.
std::shared_ptr<StatisticsViewModel> createStatisticsViewModel(ServiceLocator& locator, const Clock& clock);

// The e-mail to the statistics selection: OfficeService, PatientDao, BackendClient and ToastService, the
// practice's form of address from SalutationService when there is one.
QWidget* createSelectionEmailScreen(ServiceLocator& locator, const SelectionEmailArgs& args);

// The statistics screen with its view model, the finance right and the practice's messaging switch.
QWidget* createStatisticsScreen(ServiceLocator& locator);
void registerStatisticsTabPages(TabPageFactories& pages);
