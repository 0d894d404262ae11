/*
 * Builds the statistics screen and its e-mail page from the services in the ServiceLocator. The
 * factory registered under the route's name calls createStatisticsScreen, which gets its view
 * model from createStatisticsViewModel and gives the screen a callback leading to
 * createSelectionEmailScreen. Services fetched with getSharedIfRegistered are optional, and the
 * code here either falls back or passes the empty pointer on.
 */
#include "app/ui/office/screens/statistics/statistics_screens_registration.h"

#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/statistics/selection_email_screen.h"
#include "app/ui/office/screens/statistics/statistics_screen.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "platform/backend/backend_client.h"

// The view model receives the address of clock, not a copy, so the clock must outlive it.
std::shared_ptr<StatisticsViewModel> createStatisticsViewModel(ServiceLocator& locator, const Clock& clock)
{
    // These references serve only to obtain the observed data while the dependencies are filled
    // in; the struct does not hold the two services themselves.
    UniversalEntityService& entities = locator.get<UniversalEntityService>();
    UniversalOneToManyService& children = locator.get<UniversalOneToManyService>();
    return std::make_shared<StatisticsViewModel>(StatisticsViewModel::Dependencies{
        .appointments = locator.get<AppointmentService>().observeAppointmentsWithDetails(),
        .workingHours = children.observe<TherapistWorkingHour>(),
        .shifts = children.observe<TherapistShift>(),
        .absences = children.observe<TherapistAbsence>(),
        .invoices = entities.observe<Invoice>(),
        .bankTransactions = entities.observe<BankTransaction>(),
        .invoiceItems = locator.get<InvoiceItemDao>().observeAll(),
        .patients = entities.observe<Patient>(),
        .office = locator.get<OfficeService>().observeOffice(),
        .therapists = entities.observe<Therapist>(),
        .prescriptions = entities.observe<Prescription>(),
        .waitlistEntries = entities.observe<WaitlistEntry>(),
        .holidays = locator.getShared<HolidayService>(),
        .backend = locator.getShared<BackendClient>(),
        .toasts = locator.getShared<ToastService>(),
        .inputLog = locator.getSharedIfRegistered<AiInputLogService>(),
        .clock = &clock,
    });
}

QWidget* createSelectionEmailScreen(ServiceLocator& locator, const SelectionEmailArgs& args)
{
    // The callbacks below capture these shared pointers by value, which keeps the services alive
    // for as long as the e-mail view model holds its callbacks.
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<PatientDao> patients = locator.getShared<PatientDao>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    const std::shared_ptr<SalutationService> salutation = locator.getSharedIfRegistered<SalutationService>();
    // formalSalutation is a plain bool worked out once here, so a later change of the form of
    // address does not reach a page already open. Without a SalutationService it is false.
    SelectionEmailViewModel::Dependencies d{
        .getOffice = [office] { return office->getOffice(); },
        .getPatientsByIds = [patients](std::vector<qint64> ids) { return patients->getByIds(std::move(ids)); },
        .invoke = [client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
        .formalSalutation = salutation && salutation->current() == Salutation::formal,
        .toasts = locator.getShared<ToastService>(),
    };
    const std::shared_ptr<Clock> clock = locator.getSharedIfRegistered<Clock>();
    return new SelectionEmailScreen(std::make_shared<SelectionEmailViewModel>(std::move(d), args),
                                    clock ? *clock : Clock::system());
}

QWidget* createStatisticsScreen(ServiceLocator& locator)
{
    StatisticsScreen::Options options;
    // Captures the locator by reference and runs only when the e-mail page is built, long after
    // this function has returned. The locator must therefore outlive the screen.
    options.selectionEmailPage = [&locator](const SelectionEmailArgs& args) {
        return createSelectionEmailScreen(locator, args);
    };
    // Without a PermissionService canSeeFinance keeps its default of false, and the screen leaves
    // out the finance tab.
    if (auto permissions = locator.getSharedIfRegistered<PermissionService>())
        options.canSeeFinance = permissions->can(OfficePermission::financeStatistics);
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    // The pointer aims at the notifier inside the OfficeService but shares ownership of the
    // service. Holding it keeps the whole service alive, and releasing it never deletes the
    // notifier on its own.
    options.messagingEnabled = std::shared_ptr<ValueNotifier<bool>>(office, &office->messagingEnabledNotifier());
    const std::shared_ptr<Clock> clock = locator.getSharedIfRegistered<Clock>();
    return new StatisticsScreen(createStatisticsViewModel(locator, clock ? *clock : Clock::system()), std::move(options));
}

void registerStatisticsTabPages(TabPageFactories& pages)
{
    // The lambda captures nothing and takes the locator at call time, so registering the page
    // creates no service or view model. The route info is ignored.
    pages.insert(StatisticsRoute::kName,
                 [](ServiceLocator& locator, const PageRouteInfo&) { return createStatisticsScreen(locator); });
}
