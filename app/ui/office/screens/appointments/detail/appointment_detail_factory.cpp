/*
 * Wires the appointment page to the services held by the locator. The screen gets a builder, and
 * each call of it makes a fresh content together with a fresh view model for the appointment
 * passed in. What the content needs from its surroundings, such as navigating, pushing, closing
 * and history, reaches it as callbacks that share one guarded pointer to that content and do
 * nothing once it is gone. The change e-mail coroutines hold the calendar session themselves, so a
 * wait can go on after the page has closed. The builder keeps a reference to the locator, which
 * must therefore outlive the screen.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_factory.h"

#include <QPointer>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_loader.h"
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/complaints/complaint_service.h"
#include "app/data/services/complaints/pain_area_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_prompts.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_screen.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_tabs.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_factory.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/office/screens/shared/history/history_factory.h"
#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "app/ui/shared/main/help_tab_request.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

// Both parameters are taken by value: the coroutine keeps the session alive while it is suspended,
// and the guarded pointer turns null if the widget is destroyed during the wait.
QCoro::Task<void> openChangeMails(std::shared_ptr<CalendarSession> session, QPointer<QWidget> context)
{
    // The wait comes first, so a flush still under way is finished before the messages page opens.
    co_await session->waitForPendingMailFlush();
    HelpTabRequest::request(u"nachrichten"_s, u"terminaenderungen"_s);
    session->closeActiveQuickView();
    // Only the navigation needs the widget; the tab request and the closing of the quick view
    // happen even when it is gone.
    if (context)
        navigate(context.data(), CommunicationRoute());
}

// Asks for the change e-mails and waits for the answer; the session outlives the page.
QCoro::Task<ChangeMailFlush> flushAndWait(std::shared_ptr<CalendarSession> session)
{
    // The flush has to be started before the wait, which then delivers its outcome to the caller.
    session->flushPendingChangeMails();
    const ChangeMailFlush flush = co_await session->waitForPendingMailFlush();
    co_return flush;
}

// load takes the client by reference, so this coroutine holds a shared pointer of its own until
// the download has ended.
QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadCatalog(std::shared_ptr<BackendClient> client)
{
    co_return co_await HeilpraktikerCatalogLoader::load(*client);
}

} // namespace

std::shared_ptr<AppointmentDetailViewModel> createAppointmentDetailViewModel(ServiceLocator& locator,
                                                                             const AppointmentWithDetails& appointment)
{
    // Fetched ahead of the other services because it is used twice: as a dependency and inside the
    // catalog callback, which keeps it alive.
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    AppointmentDetailViewModel::Dependencies d{
        .toasts = locator.getShared<ToastService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .children = locator.getShared<UniversalOneToManyService>(),
        .links = locator.getShared<UniversalAssociationService>(),
        .client = client,
        .appointments = locator.getShared<AppointmentService>(),
        .prescriptions = locator.getShared<PrescriptionService>(),
        .patients = locator.getShared<PatientService>(),
        .images = locator.getShared<PatientImageService>(),
        .signatures = locator.getShared<PatientSignatureDao>(),
        .blockItems = locator.getShared<HeilpraktikerServiceBlockItemDao>(),
        .office = locator.getShared<OfficeService>(),
        .complaints = locator.getShared<ComplaintService>(),
        .painAreas = locator.getShared<PainAreaService>(),
        .appLock = locator.getShared<AppLockService>(),
        .permissions = locator.getShared<PermissionService>(),
        .imagePicker = std::make_shared<FileDialogImagePicker>(),
        .isSingleTherapistPractice = locator.get<TherapistService>().observeIsSingleTherapistPractice(),
        .loadCatalog = [client] { return loadCatalog(client); },
        .prompts = kitAppointmentDetailPrompts(),
    };
    // From here on come the optional collaborators; a field is set only when its service is
    // registered and otherwise keeps its default. The clock is passed as a raw pointer, so the
    // registered one has to outlive the view model.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    if (locator.isRegistered<CommunicationFlags>())
        d.heldMailTriggeredByUser = locator.get<CommunicationFlags>().heldMailTriggeredByUser;
    // The callback holds the service by shared pointer, so it stays usable for as long as the view
    // model keeps the callback.
    if (const auto pdf = locator.getSharedIfRegistered<PrescriptionAppointmentsPdfService>()) {
        d.printAppointments = [pdf](PrescriptionAppointmentsRequest request) {
            return pdf->printAppointments(std::move(request));
        };
    }
    // Both mail callbacks depend on the calendar session and are set together or not at all.
    if (const auto session = locator.getSharedIfRegistered<CalendarSession>()) {
        d.prepareChangeMails = [session] { return flushAndWait(session); };
        // The caller does not wait: the coroutine runs detached, and the plain widget pointer
        // becomes a guarded one as it is passed on.
        d.openPendingMails = [session](QWidget* context) { detach(openChangeMails(session, context)); };
    }
    return std::make_shared<AppointmentDetailViewModel>(std::move(d), appointment);
}

QWidget* createAppointmentDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const AppointmentDetailRouteArgs* args = route.argsAs<AppointmentDetailRouteArgs>();
    // A route without arguments, or with arguments that carry no appointment, opens the screen
    // with a default-constructed appointment instead of failing.
    AppointmentWithDetails initial = args && args->appointment ? *args->appointment : AppointmentWithDetails{};
    // Scheduler and clock fall back to the system ones, so the page also works with a locator that
    // registers neither.
    Scheduler& scheduler = locator.isRegistered<Scheduler>() ? locator.get<Scheduler>() : Scheduler::system();
    const Clock* clock = &Clock::system();
    if (const auto registered = locator.getSharedIfRegistered<Clock>())
        clock = registered.get();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    // Read once when the screen is built and copied into the builder, so contents made later use
    // the same answer. Without a permission service the history stays hidden.
    bool mayViewHistory = false;
    if (const auto permissions = locator.getSharedIfRegistered<PermissionService>())
        mayViewHistory = permissions->can(OfficePermission::viewHistory);
    const HistorySection::Dependencies history = historySectionDependencies(locator);
    auto* screen = new AppointmentDetailScreen(
        std::move(initial),
        [&locator, &scheduler, clock, toasts, mayViewHistory, history](const AppointmentWithDetails& shown) {
            // The callbacks below are made before the content exists, so they share a holder that
            // is filled at the end. Capturing a guarded pointer by value would leave each of them
            // with its own null copy. A callback that runs before the holder is filled, or after
            // the content was destroyed, finds null and does nothing.
            const auto self = std::make_shared<QPointer<AppointmentDetailContent>>();
            AppointmentDetailContent::Dependencies d;
            d.toasts = toasts;
            d.clock = clock;
            d.scheduler = &scheduler;
            d.navigate = [self](PageRouteInfo next) {
                if (*self)
                    navigate(self->data(), std::move(next));
            };
            d.push = [self](PageRouteInfo next) -> QCoro::Task<std::optional<QVariant>> {
                // The caller awaits the result either way, so a missing content still yields a
                // task, one that ends at once without a value. The lambda itself is no coroutine
                // and the inner one captures nothing, so neither leaves a suspended task reading
                // captures that are gone.
                if (!*self)
                    return []() -> QCoro::Task<std::optional<QVariant>> { co_return std::nullopt; }();
                return pushRoute(self->data(), std::move(next));
            };
            d.close = [self] {
                if (*self)
                    popOnce(self->data());
            };
            d.mayViewHistory = mayViewHistory;
            d.openHistory = [self, history](const QString& tableName, qint64 recordId) {
                if (*self)
                    detach(showRecordHistoryDialog(self->data(), history, recordId, tableName));
            };
            d.capture = appointmentCameraCapture();
            // The inner callback is handed to the tab view and calls back into the locator when a
            // prescription's view model is wanted, so it relies on the locator just as the builder
            // does.
            d.tabView = [&locator](appointment_detail_page::TabKind kind, AppointmentDetailContent& page) {
                return appointmentDetailTabView(kind, page, [&locator](PatientWithDetails patient,
                                                                       PrescriptionWithDetails prescription) {
                    // Patient and prescription are moved into shared constant objects, the form in
                    // which the route arguments of the prescription page carry them.
                    PrescriptionDetailRouteArgs args;
                    args.patient = std::make_shared<const PatientWithDetails>(std::move(patient));
                    args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(std::move(prescription));
                    return createPrescriptionDetailViewModel(locator, args);
                });
            };
            auto* content = new AppointmentDetailContent(createAppointmentDetailViewModel(locator, shown), std::move(d));
            *self = content;
            return content;
        },
        scheduler);
    return screen;
}
