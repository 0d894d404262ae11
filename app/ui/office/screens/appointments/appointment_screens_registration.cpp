/*
 * Connects the appointment screens to the service locator. Two functions register long-lived
 * services through factories that run at the first lookup, and a third builds a new planner page
 * at each call. The third turns route arguments into view model arguments, gathers services and
 * streams into a dependency struct and passes both to a view model, which the returned screen
 * receives. Services fetched with getShared are treated as required, while those fetched with
 * getSharedIfRegistered may be null. Factories and some callbacks hold a reference to the locator,
 * so it must outlive them.
 */
#include "app/ui/office/screens/appointments/appointment_screens_registration.h"

#include <memory>

#include <QApplication>
#include <QWidget>

#include "app/data/billing/small_business_service.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "app/data/services/appointmentfinder/appointment_finder_preview_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service_impl.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/appointments/appointment_series.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/mail_actions/new_appointments_mail.h"
#include "app/data/services/prescriptions/orphan_prescription.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_finder_screen.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/first.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/held_mail_entry.h"
#include "platform/async/detach.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/backend/backend_client.h"

namespace {

// The application's main window: where toasts show after the starting screen has gone.
QWidget* activeMainWindow()
{
    // An open dialog can be the active window and is then the result. While another application
    // has the focus, activeWindow() is null and the loop below decides.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The list of top-level widgets also holds hidden ones, so visibility is the test. The
        // first visible one wins, and with none visible the caller gets null.
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

// A free coroutine: its frame owns the service pointer, so the planner may drop the callback mid-read.
QCoro::Task<TherapistPlanRows> therapistPlanRows(std::shared_ptr<TherapistService> therapists, qint64 therapistId)
{
    // Takes one value from the stream and does not follow later changes, so a caller that wants
    // fresh rows has to call again.
    const std::vector<TherapistWithDetails> all = co_await first(therapists->observeTherapistsWithDetails());
    TherapistPlanRows rows;
    for (const TherapistWithDetails& details : all) {
        // An id that matches no therapist leaves all three lists empty, which looks the same as a
        // therapist without any absences, hours or shifts.
        if (details.therapist.id == therapistId) {
            rows.absences = details.absences;
            rows.workingHours = details.workingHours;
            rows.shifts = details.shifts;
        }
    }
    co_return rows;
}

} // namespace

// The factory keeps the addresses of the locator and the clock and reads both at the first lookup,
// long after this function has returned. Neither may be a temporary.
void registerSlotBooking(ServiceLocator& locator, const Clock& clock)
{
    locator.registerSingleton<DraggedSlotDuration>(std::make_shared<DraggedSlotDuration>());
    locator.registerLazySingleton<SlotAppointmentBooking>([&locator, clock = &clock] {
        SlotAppointmentBooking::Dependencies dependencies;
        dependencies.toasts = locator.getShared<ToastService>();
        dependencies.permissions = locator.getShared<PermissionService>();
        dependencies.appointments = locator.getShared<AppointmentDao>();
        // Held in a local because the messagingEnabled callback captures it too. The callback asks
        // the service at each call instead of keeping one answer from the time of creation.
        const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
        dependencies.office = office;
        dependencies.messagingEnabled = [office] { return office->getMessagingEnabled(); };
        dependencies.entities = locator.getShared<UniversalEntityService>();
        dependencies.links = locator.getShared<UniversalAssociationService>();
        dependencies.client = locator.getShared<BackendClient>();
        dependencies.appLock = locator.getShared<AppLockService>();
        dependencies.tracking = locator.getShared<TrackingService>();
        // Tested once, when the booking is created: flags registered after that leave
        // onHeldMailPrepared unset for this singleton. The callback holds the notifier itself, so
        // it does not need the locator again.
        if (locator.isRegistered<CommunicationFlags>()) {
            const std::shared_ptr<ValueNotifier<bool>> held = locator.get<CommunicationFlags>().heldMailTriggeredByUser;
            dependencies.onHeldMailPrepared = [held] { held->setValue(true); };
        }
        // Passes the function, not its result, so the window is looked up when it is needed. A
        // pointer taken here could belong to a window that has closed since.
        dependencies.rootContext = activeMainWindow;
        // Looks the service up at call time, so SmallBusinessService may be registered after the
        // booking is created, but must be there by the first call.
        dependencies.smallBusinessUsage = [&locator] { return locator.get<SmallBusinessService>().usageForYear(); };
        dependencies.openHeldMailForPatient = [](QWidget* root, qint64 patientId, const QString& patientName) {
            // The callback returns nothing that could be awaited, so detach lets the coroutine run
            // on by itself.
            detach(openHeldMailForPatient(root, patientId, patientName));
        };
        return std::make_shared<SlotAppointmentBooking>(std::move(dependencies), *clock);
    });
}

void registerNewAppointmentsMail(ServiceLocator& locator)
{
    locator.registerLazySingleton<NewAppointmentsMail>([&locator] {
        // Here too activeMainWindow goes in as a function, because the window on show at the first
        // lookup need not be the one on show when an answer arrives.
        return std::make_shared<NewAppointmentsMailService>(locator.getShared<BackendClient>(), locator.getShared<ToastService>(),
                                                            activeMainWindow);
    });
}

// Each call creates a new view model and a new screen. The screen has no parent when it is
// returned, so the caller takes over its ownership.
QWidget* createAddAppointmentFinderScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // Null when the route brings no such arguments. The page then opens with the defaults of
    // Arguments and Options.
    const AddAppointmentFinderRouteArgs* given = route.argsAs<AddAppointmentFinderRouteArgs>();
    AddAppointmentViewModel::Arguments arguments;
    AddAppointmentFinderScreen::Options options;
    if (given) {
        // Patient and prescription may each be absent. Their values are copied, so the view model
        // does not depend on the lifetime of the route.
        if (given->selectedPatient)
            arguments.selectedPatient = *given->selectedPatient;
        if (given->selectedPrescription)
            arguments.selectedPrescription = *given->selectedPrescription;
        arguments.autoConfirmFirstSuggestion = given->autoConfirmFirstSuggestion;
        arguments.initialAvailability = given->initialAvailability;
        arguments.initialShowWeeks = given->initialShowWeeks;
        arguments.initialTherapistsByPrescription = given->initialTherapistsByPrescription;
        arguments.preSelectedStart = given->preSelectedStart;
        arguments.preSelectedTherapistId = given->preSelectedTherapistId;
        arguments.waitlistEntryId = given->waitlistEntryId;
        options.prescriptionStepSkipped = given->prescriptionStepSkipped;
        options.prescriptionJustCreated = given->prescriptionJustCreated;
        // A route that fixes the number of weeks also switches off loading more: initialShowWeeks
        // of 4 gives false, an unset value gives true.
        options.canLoadMoreWeeks = !given->initialShowWeeks.has_value();
    }
    const std::shared_ptr<DraggedSlotDuration> dragged = locator.getSharedIfRegistered<DraggedSlotDuration>();
    // Has to come after the route arguments are copied, because the start time is the key for the
    // dragged duration. Without a start time the stored duration is left alone.
    if (dragged && arguments.preSelectedStart)
        arguments.preSelectedMinutes = dragged->consumeFor(*arguments.preSelectedStart);

    const std::shared_ptr<Clock> clock = locator.getSharedIfRegistered<Clock>();
    const std::shared_ptr<Scheduler> scheduler = locator.getSharedIfRegistered<Scheduler>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<TherapistService> therapists = locator.getShared<TherapistService>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    const Stream<std::vector<PrescriptionWithDetails>> prescriptions =
        locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    const Stream<std::vector<Invoice>> invoices = entities->observe<Invoice>();
    OrphanPrescriptionSource orphans{.prescriptions = prescriptions, .invoices = invoices, .entities = entities};
    // The clock must be set before the orphanPrescription lambda below copies the struct; a later
    // change would not reach that copy. Without a registered clock the struct keeps its default.
    if (clock)
        orphans.clock = clock.get();
    const std::shared_ptr<TrackingService> tracking = locator.getSharedIfRegistered<TrackingService>();

    // Designated initializers must follow the order in which the struct declares its members, so a
    // new entry has to go in at its declared place.
    AddAppointmentViewModel::Dependencies dependencies{
        .toasts = locator.getShared<ToastService>(),
        .therapists = therapists->observeTherapistsWithDetails(),
        .office = office->observeOffice(),
        .treatments = entities->observe<Treatment>(),
        .prescriptions = prescriptions,
        .invoices = invoices,
        .meetings = locator.get<UniversalOneToManyService>().observe<TherapistMeeting>(),
        .appointments = locator.getShared<AppointmentService>(),
        .therapistRows = [therapists](qint64 therapistId) { return therapistPlanRows(therapists, therapistId); },
        .finder = locator.getShared<AppointmentFinderPreviewService>(),
        .suggestions = locator.getShared<AppointmentSuggestionsService>(),
        .needsAi = &AppointmentSuggestionsServiceImpl::needsAi,
        .inputLog = locator.getSharedIfRegistered<AiInputLogService>(),
        .preferences = locator.getSharedIfRegistered<Preferences>(),
        .entities = entities,
        .patients = locator.getShared<PatientDao>(),
        .waitlist = locator.getShared<WaitlistEntryDao>(),
        .appointmentRows = locator.getShared<AppointmentDao>(),
        .permissions = locator.getSharedIfRegistered<PermissionService>(),
        .officeIds = office,
        .messagingEnabled = [office] { return office->getMessagingEnabled(); },
        .smallBusinessUsage = [&locator] { return locator.get<SmallBusinessService>().usageForYear(); },
        .orphanPrescription = [orphans](qint64 officeId, qint64 patientId) {
            // The lambda owns a copy of the source struct, including its streams, so it works
            // after this function has returned.
            return findOrCreateOrphanPrescription(orphans, officeId, patientId);
        },
        .createSeries = [client, entities](std::vector<Appointment> rows, std::vector<std::vector<qint64>> treatmentIds) {
            // The function gets the objects themselves rather than shared pointers, so the
            // captures are what keeps client and entities alive along with the callback.
            return createAppointmentSeries(*client, *entities, std::move(rows), std::move(treatmentIds));
        },
        .trackCreated = [tracking](int count) {
            // Tracking is optional. The null test sits inside the callback, so the view model can
            // report a count without knowing whether tracking exists.
            if (tracking)
                tracking->trackAppointmentCreated(count);
        },
        .mail = locator.getSharedIfRegistered<NewAppointmentsMail>(),
    };
    // Clock and scheduler are passed on as raw pointers, and the shared pointers here end with
    // this function. The locator's registrations must therefore outlast the page.
    if (clock)
        dependencies.clock = clock.get();
    if (scheduler)
        dependencies.scheduler = scheduler.get();
    auto viewModel = std::make_shared<AddAppointmentViewModel>(std::move(dependencies), std::move(arguments));
    AddAppointmentFinderScreen::Dependencies screen{
        .toasts = locator.getShared<ToastService>(),
        .holidays = locator.getSharedIfRegistered<HolidayService>(),
        .clock = clock ? clock.get() : nullptr,
    };
    return new AddAppointmentFinderScreen(std::move(viewModel), options, std::move(screen));
}
