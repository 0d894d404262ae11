/*
 * Gathers the program's streams, services and callbacks into the calendar view model's
 * dependencies and builds the view model alone or together with its screen. The view model has to
 * exist before the screen, yet its navigation needs the screen as widget; a shared pointer that
 * starts out empty and is filled last closes that circle. Screen and view model also share one set
 * of keys, one clock and, where one is registered, one scheduler. Services asked for with
 * `getSharedIfRegistered` may be absent, and what depends on them is then left null or unset.
 */
#include "app/ui/office/screens/calendar/calendar_screens_registration.h"

#include <QWidget>

#include "app/data/di/service_locator.h"
#include "app/data/documents/day_plan_pdf/day_plan_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/invoice.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/calendar/calendar_preferences_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/calendar/kit_calendar_dialogs.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/office/screens/shared/kit_appointment_conflict_dialogs.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/reactive/first.h"
#include "platform/time/scheduler.h"

namespace {

// Reads `context` only when a navigation happens, not while the dependencies are put together, so
// the caller may fill it afterwards. `keys` is moved into the result; a caller that needs them as
// well passes a copy.
CalendarViewModel::Dependencies calendarDependencies(ServiceLocator& locator, std::shared_ptr<QPointer<QWidget>> context,
                                                     std::shared_ptr<CalendarKeys> keys)
{
    UniversalEntityService& entities = locator.get<UniversalEntityService>();
    const std::shared_ptr<TherapistService> therapists = locator.getShared<TherapistService>();
    const std::shared_ptr<PermissionService> permissions = locator.getShared<PermissionService>();
    const std::shared_ptr<PrescriptionService> prescriptions = locator.getShared<PrescriptionService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    // A registered clock takes the place of the system clock. Only its raw pointer is kept once
    // the local shared pointer is gone, so the locator has to hold the clock for as long as the
    // view model uses it.
    const Clock* clock = &Clock::system();
    if (const auto registered = locator.getSharedIfRegistered<Clock>())
        clock = registered.get();

    CalendarViewModel::Dependencies d{
        .accessContext = locator.get<AppLockService>().observeState(),
        .therapists = therapists->observeTherapistsWithDetails(),
        .office = locator.get<OfficeService>().observeOffice(),
        .dayNotes = entities.observe<CalendarDayNote>(),
        .invoices = entities.observe<Invoice>(),
        .appointments = locator.getShared<AppointmentService>(),
        .globals = locator.getShared<CalendarGlobals>(),
        .preferences = locator.getShared<CalendarPreferencesService>(),
        .session = locator.getShared<CalendarSession>(),
        .holidays = locator.getShared<HolidayService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .children = locator.getShared<UniversalOneToManyService>(),
        .conflicts = kitAppointmentConflictFlow(locator, toasts),
        .dialogs = std::make_shared<KitCalendarDialogs>(*clock),
        .tracking = locator.getSharedIfRegistered<TrackingService>(),
        .flags = locator.getSharedIfRegistered<CommunicationFlags>(),
        .hints = locator.getSharedIfRegistered<OneTimeHintMemory>(),
        .keys = std::move(keys),
        .timeChangeBlock = [permissions](const QString& action) { return permissions->appointmentTimeChangeBlock(action); },
        .can = [permissions](OfficePermission permission) { return permissions->can(permission); },
        .navigate =
            [context](PageRouteInfo route) {
                // The QPointer is null before the screen is set and again after the screen is
                // destroyed; a navigation requested at such a time is dropped.
                if (const QWidget* widget = *context)
                    navigate(widget, std::move(route));
            },
        .prescriptionById = [prescriptions](qint64 id) { return prescriptions->observePrescriptionWithDetailsById(id); },
        .toasts = toasts,
        .clock = clock,
    };
    // The callback is set only when the service exists. The lambda holds its own share of the
    // service, which keeps it alive as long as the view model keeps the callback.
    if (const auto dayPlans = locator.getSharedIfRegistered<DayPlanPdfService>()) {
        d.dayPlanPdf = [dayPlans](DateTime day, std::vector<TherapistWithDetails> columns,
                                  std::vector<AppointmentWithDetails> appointments) {
            // The lists arrive by value and are moved on, so the request takes them over without
            // another copy.
            return dayPlans->printDayPlan(DayPlanRequest{
                .appointments = std::move(appointments), .date = day, .therapists = std::move(columns)});
        };
    }
    if (const auto lists = locator.getSharedIfRegistered<PrescriptionAppointmentsPdfService>()) {
        d.prescriptionAppointmentsPdf = [lists](std::vector<AppointmentWithDetails> appointments,
                                                std::vector<AppointmentWithDetails> cancelled, int numberOfAppointments,
                                                Patient patient, PrescriptionWithDetails prescription) {
            // The total is passed through as given and not counted from the lists, and the
            // cancelled appointments travel apart from the others as `additional`. Only the bare
            // patient is at hand here, so its wrapper leaves the other details at their defaults.
            return lists->printAppointments(PrescriptionAppointmentsRequest{
                .appointments = std::move(appointments),
                .additional = std::move(cancelled),
                .prescribedTotal = numberOfAppointments,
                .patient = PatientWithDetails{.patient = std::move(patient)},
                .prescription = std::move(prescription),
            });
        };
    }
    // Set only when a scheduler is registered; createCalendarScreen() tests this member for null
    // and then takes the system scheduler.
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        d.scheduler = scheduler.get();
    return d;
}

} // namespace

std::shared_ptr<CalendarViewModel> createCalendarViewModel(ServiceLocator& locator,
                                                           std::shared_ptr<QPointer<QWidget>> context)
{
    // The keys are new here because there is no screen to share them with. The widget in `context`
    // stays the caller's task.
    return std::make_shared<CalendarViewModel>(
        calendarDependencies(locator, std::move(context), std::make_shared<CalendarKeys>()));
}

void registerCalendarTabPages(TabPageFactories& pages)
{
    pages.insert(CalendarRoute::kName, createCalendarScreen);
}

QWidget* createCalendarScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    // The view model's navigation holds this same shared pointer, so the assignment after the
    // screen is built reaches it without another call.
    auto context = std::make_shared<QPointer<QWidget>>();
    // Copied into the dependencies first and moved into the screen later; the other way round the
    // view model would get a null pointer.
    auto keys = std::make_shared<CalendarKeys>();
    CalendarViewModel::Dependencies d = calendarDependencies(locator, context, keys);
    // Clock and scheduler are taken out before `d` is moved away. The references lead to the
    // objects themselves and not into `d`, so they hold after the move, and the screen runs on the
    // same time as its view model.
    const Clock& clock = *d.clock;
    Scheduler& scheduler = d.scheduler ? *d.scheduler : Scheduler::system();
    auto viewModel = std::make_shared<CalendarViewModel>(std::move(d));
    OneTimeHint::Services hints{.memory = locator.getSharedIfRegistered<OneTimeHintMemory>(),
                                .appLock = locator.getSharedIfRegistered<AppLockService>(),
                                .syncProgress = locator.getSharedIfRegistered<SyncProgressService>()};
    // Built without a parent, so ownership passes to whoever places the returned widget.
    auto* screen = new CalendarScreen(std::move(viewModel), locator.get<CalendarGlobals>(), std::move(keys), clock,
                                      scheduler, std::move(hints));
    screen->watchOpenRequests(locator.get<AppointmentService>().observeCurrentAppointmentsWithDetails());
    // Without the waitlist service the screen keeps its initial count of 0 matches.
    if (auto waitlist = locator.getSharedIfRegistered<WaitlistMatchingService>())
        screen->watchWaitlistMatches(waitlist->observeMatchedEntryIds());
    *context = screen;
    return screen;
}
