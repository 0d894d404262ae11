/*
 * Builds the prescription page from the service locator: first the view model with its data
 * streams and actions, then the screen with the callbacks that need a widget, such as navigation,
 * booking and history. Services fetched with getSharedIfRegistered are optional, and what depends
 * on them stays unset when they are absent. The small coroutines at the top adapt service calls to
 * the shape the callbacks expect. Callbacks made before the screen exists reach it through a
 * shared QPointer that is filled last.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_factory.h"

#include <QPointer>

#include "app/data/database/daos/patient_dao.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/shared/capture/system_capture.h"
#include "platform/prefs/preferences.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/waitlist/waitlist_entry_removal.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "app/ui/office/screens/shared/history/history_factory.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "app/ui/office/screens/shared/waitlist_entry_deletion.h"
#include "platform/async/detach.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

// Shows the question as a dialog and waits for the answer. A dialog that ends without an answer
// counts as a no, so the confirmed action runs only on an explicit yes.
QCoro::Task<bool> askPrescriptionQuestion(QWidget* parent, PrescriptionConfirmQuestion question)
{
    DialogAlert::Options options;
    options.title = question.title;
    options.message = question.message;
    options.primaryLabel = question.confirmLabel;
    options.cancelLabel = question.cancelLabel;
    options.maxWidth = question.width;
    const std::optional<bool> answer = co_await DialogAlert::show(parent, std::move(options));
    co_return answer.value_or(false);
}

// The coroutines here take their services as shared_ptr by value: the copy lives in the coroutine
// frame and keeps the service alive across co_await, even if the lambda that started it is
// destroyed meanwhile. A capturing coroutine lambda would not give that, since its captures stay
// in the lambda object.
QCoro::Task<void> storePrescriptionPatient(std::shared_ptr<PatientDao> dao, Patient patient)
{
    co_await dao->insertOrUpdate(std::move(patient));
}

QCoro::Task<qint64> prescriptionOfficeId(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

// Reads the practice once on demand, in contrast to the observeOffice stream that the view model
// also gets.
QCoro::Task<std::optional<Office>> prescriptionPractice(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOffice();
}

// Yields false without booking when the page is already gone or there is no booking service. The
// widget is checked before data() hands the raw pointer on. The argument order differs from
// createAppointmentForSlot, which wants minutes and prescription first.
QCoro::Task<bool> bookPrescriptionSlot(std::shared_ptr<SlotAppointmentBooking> booking, QPointer<QWidget> context,
                                       PatientWithDetails patient, PrescriptionWithDetails prescription, DateTime start,
                                       std::optional<qint64> therapistId, std::optional<int> minutes)
{
    if (!context || !booking)
        co_return false;
    co_return co_await booking->createAppointmentForSlot(context.data(), minutes, std::move(prescription),
                                                         std::move(patient), therapistId, start);
}

QCoro::Task<bool> removePrescriptionWaitlistEntry(std::shared_ptr<UniversalEntityService> entities,
                                                  std::shared_ptr<WaitlistEntryDao> dao, qint64 id)
{
    co_return co_await removeWaitlistEntry(*entities, *dao, id);
}

} // namespace

// Returns null when the args carry no patient, so callers must check the result or the patient
// first. A prescription, by contrast, may be absent.
std::shared_ptr<PrescriptionDetailViewModel> createPrescriptionDetailViewModel(ServiceLocator& locator,
                                                                               const PrescriptionDetailRouteArgs& args)
{
    if (!args.patient)
        return nullptr;
    std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    std::shared_ptr<AppointmentService> appointments = locator.getShared<AppointmentService>();
    // These services are fetched without a registration check, so they have to be registered
    // before a page is created. Appointments are given as a function of the id rather than as one
    // stream, because a prescription that isn't saved yet has no id to observe.
    PrescriptionDetailViewModel::Dependencies dependencies{
        .toasts = locator.getShared<ToastService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .client = locator.getShared<BackendClient>(),
        .address = locator.getShared<AddressService>(),
        .prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails(),
        .appointmentsForPrescription =
            [appointments](qint64 id) { return appointments->observeAppointmentsForPrescriptionForPatient(id); },
        .isSingleTherapistPractice = locator.get<TherapistService>().observeIsSingleTherapistPractice(),
        .office = office->observeOffice(),
        .permissions = locator.get<PermissionService>().observe(),
        .officeId = [office] { return prescriptionOfficeId(office); },
        .confirm = askPrescriptionQuestion,
    };
    // Only the raw pointer is kept, here and for the scheduler, so the registered object must
    // outlive the view model. Without a registration the default of Dependencies stays in place.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        dependencies.clock = clock.get();
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        dependencies.scheduler = scheduler.get();
    // The optional services from here on are null when not registered, so the view model must test
    // them before use.
    dependencies.backSidePdfs = locator.getSharedIfRegistered<GkvBackSidePdfService>();
    dependencies.appointmentListPdfs = locator.getSharedIfRegistered<PrescriptionAppointmentsPdfService>();
    dependencies.invoicePdfs = locator.getSharedIfRegistered<InvoicePdfService>();
    dependencies.coPaymentPdfs = locator.getSharedIfRegistered<GkvCoPaymentPdfService>();
    // Only the stream is handed over; without the bank service the member keeps its default.
    if (const auto bank = locator.getSharedIfRegistered<BankTransactionService>())
        dependencies.bankTransactions = bank->observeBankTransactions();
    dependencies.readOffice = [office] { return prescriptionPractice(office); };
    dependencies.scans = locator.getSharedIfRegistered<PrescriptionScanService>();
    dependencies.patients = locator.getSharedIfRegistered<PatientService>();
    // The lambda shares ownership of the DAO and leaves the write to the coroutine above, which
    // gets its own copy of the pointer.
    if (const auto patientDao = locator.getSharedIfRegistered<PatientDao>())
        dependencies.storePatientLocally = [patientDao](Patient patient) {
            return storePrescriptionPatient(patientDao, std::move(patient));
        };
    // Registration is tested first because get expects a registered service. The lambda holds a
    // plain pointer, so the tracking service must outlive the view model.
    if (locator.isRegistered<TrackingService>()) {
        TrackingService* tracking = &locator.get<TrackingService>();
        dependencies.track = [tracking](QString event, Row properties) { tracking->track(event, std::move(properties)); };
    }
    // Stays nullopt when the args bring no prescription; otherwise the view model gets its own
    // copy.
    std::optional<PrescriptionWithDetails> prescription;
    if (args.prescriptionWithDetails)
        prescription = *args.prescriptionWithDetails;
    return std::make_shared<PrescriptionDetailViewModel>(
        std::move(dependencies), *args.patient, std::move(prescription),
        PrescriptionDetailViewModel::Options{.carryoverFromScan = args.carryoverFromScan,
                                             .prefilledScanData = args.prefilledScanData,
                                             .startInEditMode = args.startInEditMode});
}

// Returns null when the route carries no prescription args or no patient, so the caller has to
// handle a page that could not be made.
QWidget* createPrescriptionDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PrescriptionDetailRouteArgs* args = route.argsAs<PrescriptionDetailRouteArgs>();
    if (!args || !args->patient)
        return nullptr;
    // Not null here, as the patient that the creation asks for was checked just above.
    std::shared_ptr<PrescriptionDetailViewModel> viewModel = createPrescriptionDetailViewModel(locator, *args);
    PrescriptionDetailScreen::Services services;
    // The callback returns nothing, so the coroutine is detached and nobody waits for its end.
    services.openTherapist = [](QWidget* context, qint64 therapistId) {
        detach(openTherapistDetailById(context, therapistId));
    };
    // Does nothing when no router is found for the widget.
    services.replace = [](QWidget* context, PageRouteInfo next) {
        if (AppRouter* router = AppRouter::of(context))
            router->replace(std::move(next));
    };
    // bookSlot stays empty without a booking service, so the screen has to test it before calling.
    if (const auto booking = locator.getSharedIfRegistered<SlotAppointmentBooking>()) {
        services.bookSlot = [booking](QWidget* context, PatientWithDetails patient, PrescriptionWithDetails prescription,
                                      DateTime start, std::optional<qint64> therapistId, std::optional<int> minutes) {
            // The widget is wrapped in a QPointer, which turns null if the page is destroyed, so
            // the coroutine can tell.
            return bookPrescriptionSlot(booking, QPointer<QWidget>(context), std::move(patient), std::move(prescription),
                                        start, therapistId, minutes);
        };
    }
    const auto entities = locator.getSharedIfRegistered<UniversalEntityService>();
    const auto waitlist = locator.getSharedIfRegistered<WaitlistEntryDao>();
    // The page the history dialog and the waitlist toast show over; set once the screen exists.
    const auto page = std::make_shared<QPointer<QWidget>>();
    // Deleting needs both the entity service and the DAO; with one missing, deleteWaitlistEntry
    // stays empty.
    if (entities && waitlist) {
        WaitlistEntryDeletion deletion{
            .remove = [entities, waitlist](qint64 id) { return removePrescriptionWaitlistEntry(entities, waitlist, id); },
            .toasts = locator.getSharedIfRegistered<ToastService>(),
            .context = [page]() -> QWidget* { return page->data(); }};
        // The deletion is captured by value, so the callback keeps the services and the page
        // pointer itself. An empty entryId is passed on as it is.
        services.deleteWaitlistEntry = [deletion](std::optional<qint64> entryId) {
            return deleteWaitlistEntryAfterBooking(entryId, deletion);
        };
    }
    if (const auto permissions = locator.getSharedIfRegistered<PermissionService>()) {
        // Read once while the page is made; a permission that changes later shows only on a page
        // created afterwards.
        services.canViewHistory = permissions->can(OfficePermission::viewHistory);
        if (services.canViewHistory) {
            // The history dependencies are gathered now and stored in the callback, so the locator
            // isn't needed when the dialog opens. The callback does nothing once the page is gone.
            services.openHistory = [page, history = historySectionDependencies(locator)](const QString& tableName,
                                                                                          qint64 recordId) {
                if (*page)
                    detach(showRecordHistoryDialog(page->data(), history, recordId, tableName));
            };
        }
    }
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        services.scheduler = scheduler.get();
    services.capture = systemCaptureDependencies(locator, locator.getSharedIfRegistered<ToastService>(), true);
    // Made without a parent, so the caller has to take it over. The pointer in page must be set
    // after this, and it doesn't own the screen, so the callbacks held in its services don't keep
    // it alive.
    auto* screen = new PrescriptionDetailScreen(std::move(viewModel), *args, std::move(services));
    *page = screen;
    return screen;
}
