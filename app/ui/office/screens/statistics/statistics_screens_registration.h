#pragma once

#include <memory>

class Clock;
class ServiceLocator;
class StatisticsViewModel;

// The statistics view model with its collaborators: AppointmentService, UniversalEntityService,
// UniversalOneToManyService, InvoiceItemDao, OfficeService, HolidayService, BackendClient and ToastService.
std::shared_ptr<StatisticsViewModel> createStatisticsViewModel(ServiceLocator& locator, const Clock& clock);
