/*
 * Builds the pages of the therapist screens from the services in the locator. Each builder gathers
 * streams, services and callbacks into a dependency struct, hands that to a new view model and
 * wraps the view model in its screen widget. The detail and shift builders also read the typed
 * arguments of their route, and only the shift builder refuses to work without them. Clock and
 * scheduler come through two helpers that fall back to the system ones, so a registered
 * replacement reaches all three pages.
 */
#include "app/ui/office/screens/therapists/therapist_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/communication/avatar_generator_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/screens/shared/history/history_factory.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_screen.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/office/screens/shared/kit_appointment_conflict_dialogs.h"
#include "app/ui/office/screens/therapists/therapists_screen.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/reactive/first.h"

namespace {

// The local shared pointer ends with the call, so a registered clock must stay alive through the
// locator or another owner for as long as a page uses the reference. The same holds for the
// scheduler below.
const Clock& clockOf(ServiceLocator& locator)
{
    if (const auto registered = locator.getSharedIfRegistered<Clock>())
        return *registered;
    return Clock::system();
}

Scheduler& schedulerOf(ServiceLocator& locator)
{
    if (const auto registered = locator.getSharedIfRegistered<Scheduler>())
        return *registered;
    return Scheduler::system();
}

// Title and hint are taken by value, so they live in the coroutine's own frame while the dialog is
// open and the caller's strings may go before it closes.
QCoro::Task<std::optional<QString>> kitPinPrompt(QWidget* context, QString title, QString hint)
{
    co_return co_await promptForNewPin(context, std::move(title), std::move(hint), 4);
}

} // namespace

void registerTherapistTabPages(TabPageFactories& pages)
{
    pages.insert(TherapistsRoute::kName, createTherapistsScreen);
}

QWidget* createTherapistsScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    TherapistsViewModel::Dependencies d{
        .therapists = locator.get<TherapistService>().observeTherapistsWithDetails(),
        .office = locator.get<OfficeService>().observeOffice(),
        .serviceBlocks = locator.get<UniversalEntityService>().observe<HeilpraktikerServiceBlock>(),
        .toasts = locator.getShared<ToastService>(),
    };
    // Permissions are optional for this page: without the service, `d.permissions` keeps its
    // default. The `get` and `getShared` lookups above have no such fallback.
    if (const auto permissions = locator.getSharedIfRegistered<PermissionService>())
        d.permissions = permissions->observe();
    return new TherapistsScreen(std::make_shared<TherapistsViewModel>(std::move(d)), clockOf(locator),
                                schedulerOf(locator));
}

QWidget* createTherapistDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    using therapist_detail::TherapistDetailScreen;
    using therapist_detail::TherapistDetailViewModel;
    // These defaults stand when the route carries no arguments: no therapist, nobody to compare
    // with and the first tab, which gives the creation form.
    std::optional<TherapistWithDetails> therapist;
    std::vector<TherapistWithDetails> existing;
    int initialTab = 0;
    if (const auto* args = route.argsAs<TherapistDetailRouteArgs>()) {
        if (args->therapist)
            therapist = *args->therapist;
        // Route objects are pointers and may be null. Null entries are skipped, so three entries
        // with one null give two existing therapists.
        for (const RouteObject<TherapistWithDetails>& entry : args->existingTherapists) {
            if (entry)
                existing.push_back(*entry);
        }
        initialTab = args->initialTab;
    }
    const std::shared_ptr<TherapistService> therapists = locator.getShared<TherapistService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<AppLockService> lock = locator.getShared<AppLockService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    const std::shared_ptr<PermissionService> permissions = locator.getShared<PermissionService>();
    UniversalEntityService& entities = locator.get<UniversalEntityService>();
    // The therapist is copied here because the screen needs it as well; the existing list is
    // moved, as nobody reads it afterwards. The lambdas capture the shared service pointers by
    // value, which keeps those services alive as long as the view model holds the callbacks. The
    // office id is asked for at each call, not fixed when the page is built.
    TherapistDetailViewModel::Dependencies d{
        .therapist = therapist,
        .existingTherapists = std::move(existing),
        .initialTab = initialTab,
        .office = office->observeOffice(),
        .officeId = [office] { return office->getOfficeId(); },
        .treatments = entities.observe<Treatment>(),
        .serviceBlocks = entities.observe<HeilpraktikerServiceBlock>(),
        .permissions = permissions->current(),
        .permissionChanges = permissions->observe(),
        .lockState = lock->observeState(),
        .therapists = therapists,
        .entities = locator.getShared<UniversalEntityService>(),
        .children = locator.getShared<UniversalOneToManyService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .holidays = locator.getShared<HolidayService>(),
        .conflicts = kitAppointmentConflictFlow(locator, toasts),
        .promptForNewPin = kitPinPrompt,
        .setTherapistPin = [lock](qint64 therapistId, QString pin) { return lock->setTherapistPin(therapistId, std::move(pin)); },
        .backend = locator.getShared<BackendClient>(),
        .toasts = toasts,
        .clock = &clockOf(locator),
        .scheduler = &schedulerOf(locator),
    };
    auto viewModel = std::make_shared<TherapistDetailViewModel>(std::move(d));
    TherapistDetailScreen::Services services;
    // The input log and the avatar generator are optional and arrive as null when they are not
    // registered.
    services.editor = {.aiInputLog = locator.getSharedIfRegistered<AiInputLogService>(),
                       .toasts = toasts,
                       .clock = &clockOf(locator)};
    services.avatarGenerator = locator.getSharedIfRegistered<AvatarGeneratorService>();
    // The permission is read once, while the page is built. Without it `openHistory` stays empty,
    // and a later change of permissions does not set it here.
    if (permissions->can(OfficePermission::viewHistory)) {
        // The history dependencies are looked up now and stored in the lambda, so opening a
        // history later does not go back to the locator. The dialog's task is detached because the
        // callback returns without waiting for it.
        services.openHistory = [history = historySectionDependencies(locator)](QWidget* context, const QString& tableName,
                                                                              qint64 recordId) {
            detach(showRecordHistoryDialog(context, history, recordId, tableName));
        };
    }
    return new TherapistDetailScreen(std::move(viewModel), std::move(therapist), std::move(services));
}

QWidget* createShiftScheduleScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const auto* args = route.argsAs<ShiftScheduleRouteArgs>();
    // Missing arguments and a null therapist both throw, before any service is looked up. The
    // check must stay ahead of the dependency struct, which dereferences the therapist without
    // testing it again.
    if (!args || !args->therapist)
        throw ArgumentError(QStringLiteral("ShiftScheduleRoute needs a therapist"));
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    ShiftScheduleViewModel::Dependencies d{
        .therapist = *args->therapist,
        .officeId = [office] { return office->getOfficeId(); },
        .children = locator.getShared<UniversalOneToManyService>(),
        .conflicts = kitAppointmentConflictFlow(locator, toasts),
        .toasts = toasts,
        .clock = &clockOf(locator),
    };
    return new ShiftScheduleScreen(std::make_shared<ShiftScheduleViewModel>(std::move(d)),
                                   {.scheduler = &schedulerOf(locator), .clock = &clockOf(locator)});
}
