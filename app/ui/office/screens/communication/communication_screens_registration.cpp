/*
 * Wires the communication page and its detail pages to the services of the application. Each
 * create function takes its services from the ServiceLocator, packs them as callbacks and streams
 * into the Dependencies of a view model, and hands that view model to a new screen. Results of
 * getShared are used without a test, so those services must be registered before a page is built,
 * while results of getSharedIfRegistered are tested and leave a feature unset or replaced by a
 * fallback. The communication page doesn't build its detail pages itself but receives factories
 * that lead back into the create functions here.
 */
#include "app/ui/office/screens/communication/communication_screens_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/patient.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/communication/email_footer_ai_helper.h"
#include "app/data/services/communication/patient_review_feedback.h"
#include "app/data/services/mail/mail_job_runner.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/briefversand_detail_screen.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/communication/email_template_detail_screen.h"
#include "app/ui/office/screens/communication/unsubscribe_import_section.h"
#include "app/ui/office/screens/communication/messaging_kill_switch_section.h"
#include "app/ui/office/screens/communication/patient_mail_automation_section.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/shared/main/file_dialog_file_picker.h"
#include "app/ui/office/screens/communication/pending_appointment_mail_screen.h"
#include "app/data/database/daos/email_template_dao.h"
#include "platform/backend/backend_client.h"

namespace {

// A free coroutine with by-value parameters, because these are kept in the coroutine frame. The
// output and the bytes therefore stay alive while printing is suspended, even if the callback that
// started it is destroyed meanwhile. With reference parameters, or a coroutine lambda reading its
// own captures, they could dangle after the first suspension.
QCoro::Task<bool> printWith(std::shared_ptr<PdfOutput> output, QByteArray bytes, QString fileName)
{
    // Dereferences the output without a test, so callers must pass a non-null pointer; the lambda
    // in createBriefversandDetailScreen is only set when one was found.
    co_return co_await printOrSharePdf(*output, std::move(bytes), std::move(fileName));
}

} // namespace

void registerCommunicationTabPages(TabPageFactories& pages)
{
    // The route is ignored because the communication page takes no arguments. The locator arrives
    // with the call, so the stored factory captures nothing.
    pages.insert(CommunicationRoute::kName,
                 [](ServiceLocator& locator, const PageRouteInfo&) { return createCommunicationScreen(locator); });
}

// The page is returned without a parent, so the caller has to take ownership. Some of the page
// factories below keep a reference to the locator, which must therefore outlive the returned
// screen.
QWidget* createCommunicationScreen(ServiceLocator& locator)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    // Designated initializers have to follow the declaration order of the struct, so optional
    // members are named here as nullopt or nullptr and filled in afterwards. The messagingEnabled
    // pointer uses the aliasing constructor of shared_ptr: it points at the notifier inside
    // OfficeService but shares ownership of the service itself. The notifier is thus never deleted
    // on its own and can't outlive its owner.
    CommunicationViewModel::Dependencies d{
        .emailTemplates = entities->observe<EmailTemplate>(),
        .sentEmails = entities->observe<SentEmail>(),
        .patients = entities->observe<Patient>(),
        .office = office->observeOffice(),
        .letterDispatches = entities->observe<LetterDispatch>(),
        .permissions = std::nullopt,
        .messagingEnabled = std::shared_ptr<ValueNotifier<bool>>(office, &office->messagingEnabledNotifier()),
        .getMessagingEnabled = [office] { return office->getMessagingEnabled(); },
        .client = client,
        .entities = entities,
        .loadReviewFeedback = [client] { return loadPatientReviewFeedback(client); },
        .dismissReviewFeedback = [client](qint64 id) { return dismissPatientReviewFeedback(client, id); },
        .isFormalSalutation = nullptr,
        .updateOfficeFields = [entities](qint64 officeId, Row fields) {
            return entities->updateFields<Office>(officeId, std::move(fields));
        },
        .generateFooter = [helper = std::make_shared<EmailFooterAiHelper>(client)](QString description) {
            // The helper is held by shared_ptr in the capture, so copies of this callback use the
            // same helper and it lives as long as the last of them.
            return helper->generateFooter(std::move(description));
        },
        .toasts = locator.getShared<ToastService>(),
    };
    // Without a registered PermissionService the member stays nullopt, which the view model can
    // tell apart from a stream that has not delivered yet.
    if (auto permissions = locator.getSharedIfRegistered<PermissionService>())
        d.permissions = permissions->observe();
    // The callback reads the current salutation on each call instead of a value fixed here, so a
    // later change takes effect without rebuilding the page. Any value other than formal yields
    // false.
    if (auto salutation = locator.getSharedIfRegistered<SalutationService>())
        d.isFormalSalutation = [salutation] { return salutation->current() == Salutation::formal; };
    // No detail page or settings card is created at this point; the screen calls these factories
    // when it needs the widget. Factories that call other create functions capture the locator by
    // reference, the others hold shared pointers to the services they use.
    CommunicationScreen::Pages pages{
        .sentEmailDetail = [&locator](SentEmailDetailScreen::Arguments arguments) {
            return createSentEmailDetailScreen(locator, std::move(arguments));
        },
        .letterDetail = [&locator](SentEmail email, QString patientName) {
            return createBriefversandDetailScreen(locator, std::move(email), std::move(patientName));
        },
        .killSwitch = [office, toasts = locator.getShared<ToastService>()]() -> QWidget* {
            return new MessagingKillSwitchSection(
                {.getMessagingEnabled = [office] { return office->getMessagingEnabled(); },
                 .setMessagingEnabled = [office](bool enabled) { return office->setMessagingEnabled(enabled); },
                 .toasts = toasts});
        },
        .mailAutomation = [office, toasts = locator.getShared<ToastService>(),
                           jobs = locator.getSharedIfRegistered<MailJobRunner>(),
                           clock = locator.getSharedIfRegistered<Clock>()]() -> QWidget* {
            // Stays empty when no MailJobRunner is registered, so the section is still built, only
            // without job reports. The stream is requested on each call, once per section built.
            std::optional<Stream<MailJobReport>> jobReports;
            if (jobs)
                jobReports = jobs->reports();
            return new PatientMailAutomationSection({
                .getPatientMailAutomationSettings = [office] { return office->getPatientMailAutomationSettings(); },
                .setPatientMailAutomationSettings =
                    [office](PatientMailAutomationSettings settings) {
                        return office->setPatientMailAutomationSettings(std::move(settings));
                    },
                .getOffice = [office] { return office->getOffice(); },
                .getOpenAppointmentsReminderEnabled = [office] { return office->getOpenAppointmentsReminderEnabled(); },
                .setOpenAppointmentsReminderEnabled =
                    [office](bool enabled) { return office->setOpenAppointmentsReminderEnabled(enabled); },
                .getAutoSendMailSettings = [office] { return office->getAutoSendMailSettings(); },
                .setAutoSendMail = [office](QString kind, bool autoSend) {
                    return office->setAutoSendMail(std::move(kind), autoSend);
                },
                .getAlwaysOnMailSettings = [office] { return office->getAlwaysOnMailSettings(); },
                .setAlwaysOnMail = [office](QString kind, bool enabled) {
                    return office->setAlwaysOnMail(std::move(kind), enabled);
                },
                .toasts = toasts,
                .jobReports = jobReports,
                .jobReportText = [clock](const MailJobReport& report) {
                    // The time is read whenever a report is turned into text, not when the section
                    // is built, so the wording fits the moment of display. Without a registered
                    // Clock the system clock is used.
                    return mailJobReportText(report, DateTime::now(clock ? *clock : Clock::system()));
                },
            });
        },
        .unsubscribeImport = [&locator]() -> QWidget* {
            // Looked up when the factory runs, so a service registered after the page was created
            // is still found. Without it the factory returns null, and callers must be ready for
            // no card at all.
            const auto service = locator.getSharedIfRegistered<UnsubscribeImportService>();
            if (!service)
                return nullptr;
            // A registered FilePicker takes precedence, which lets the file choice be replaced;
            // otherwise the dialog-based picker is created for this section alone.
            std::shared_ptr<FilePicker> files = locator.getSharedIfRegistered<FilePicker>();
            if (!files)
                files = std::make_shared<FileDialogFilePicker>();
            return new UnsubscribeImportSection(
                {.service = service, .files = std::move(files), .toasts = locator.getShared<ToastService>()});
        },
        .pendingMail = [&locator](SentEmail email, QString patientName) {
            return createPendingAppointmentMailScreen(locator, std::move(email), std::move(patientName));
        },
    };
    // The dependencies are moved from here, so every optional member has to be set before this
    // line.
    return new CommunicationScreen(std::make_shared<CommunicationViewModel>(std::move(d)), std::move(pages));
}

QWidget* createSentEmailDetailScreen(ServiceLocator& locator, SentEmailDetailScreen::Arguments arguments)
{
    // The save callback stays null unless an InvoicePdfService is registered, so the view model
    // has to test it before calling.
    SentEmailDetailViewModel::Dependencies d{.saveInvoicePdf = nullptr, .toasts = locator.getShared<ToastService>()};
    if (auto pdfs = locator.getSharedIfRegistered<InvoicePdfService>())
        d.saveInvoicePdf = [pdfs](qint64 invoiceId) { return pdfs->savePdfForInvoiceId(invoiceId); };
    // The email and patient name are passed as copies because the next statement moves the whole
    // arguments object into the screen. Swapping the two steps would give the view model
    // moved-from values.
    auto viewModel = std::make_shared<SentEmailDetailViewModel>(std::move(d), arguments.email, arguments.patientName);
    return new SentEmailDetailScreen(std::move(viewModel), std::move(arguments));
}

QWidget* createBriefversandDetailScreen(ServiceLocator& locator, SentEmail email, QString patientName)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    // The null members are replaced below one by one, depending on which services are registered.
    // Patient data, letter building and printing can therefore be missing independently of each
    // other.
    BriefversandDetailViewModel::Dependencies d{
        .observePatient = nullptr,
        .buildInvoiceLetter = nullptr,
        .buildBirthdayLetter = nullptr,
        .printOrShare = nullptr,
        .updateSentEmail = [entities](qint64 id, Row fields) {
            return entities->updateFields<SentEmail>(id, std::move(fields));
        },
        .clock = nullptr,
        .toasts = locator.getShared<ToastService>(),
    };
    if (auto patients = locator.getSharedIfRegistered<PatientService>())
        d.observePatient = [patients](qint64 id) { return patients->observePatientWithDetailsById(id); };
    // Both letter builders come from the same service, so they are either both set or both null.
    if (auto pdfs = locator.getSharedIfRegistered<InvoicePdfService>()) {
        d.buildInvoiceLetter = [pdfs](qint64 invoiceId) { return pdfs->buildDocumentForInvoiceId(invoiceId, true); };
        d.buildBirthdayLetter = [pdfs](qint64 patientId) { return pdfs->buildBirthdayLetterForPatientId(patientId); };
    }
    // An ordinary lambda that forwards to printWith. It passes its captured pointer by value, so
    // each running print holds its own share of the output.
    if (auto output = locator.getSharedIfRegistered<PdfOutput>())
        d.printOrShare = [output](QByteArray bytes, QString fileName) {
            return printWith(output, std::move(bytes), std::move(fileName));
        };
    // The view model receives a plain pointer and no ownership. The local shared pointer ends with
    // this statement, so the registered Clock must be kept alive elsewhere for as long as the view
    // model uses it.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    auto viewModel = std::make_shared<BriefversandDetailViewModel>(std::move(d), std::move(email), std::move(patientName));
    return new BriefversandDetailScreen(std::move(viewModel));
}

QWidget* createPendingAppointmentMailScreen(ServiceLocator& locator, SentEmail email, QString patientName)
{
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    PendingAppointmentMailViewModel::Dependencies d{
        .invoke = [client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); },
        .updateSentEmail = [entities](qint64 id, Row fields) {
            return entities->updateFields<SentEmail>(id, std::move(fields));
        },
        .clock = nullptr,
        .toasts = locator.getShared<ToastService>(),
    };
    // As with the letter page, the clock is handed over as a non-owning pointer and stays null
    // when none is registered.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    auto viewModel = std::make_shared<PendingAppointmentMailViewModel>(std::move(d), std::move(email), std::move(patientName));
    return new PendingAppointmentMailScreen(std::move(viewModel));
}

QWidget* createEmailTemplateDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // May be null, which is why the title and default text are tested before use below. The
    // pointer is only read inside this function; the view model receives strings, not the route
    // arguments.
    const EmailTemplateDetailRouteArgs* args = route.argsAs<EmailTemplateDetailRouteArgs>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<EmailTemplateDao> templates = locator.getShared<EmailTemplateDao>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    EmailTemplateDetailViewModel::Dependencies d{
        .getOffice = [office] { return office->getOffice(); },
        .getOfficeId = [office] { return office->getOfficeId(); },
        .getByIdentifier = [templates](qint64 officeId, QString identifier) {
            return templates->getByIdentifier(officeId, std::move(identifier));
        },
        .add = [entities](EmailTemplate row) { return entities->add<EmailTemplate>(std::move(row)); },
        .update = [entities](EmailTemplate row) { return entities->update<EmailTemplate>(std::move(row)); },
        .toasts = locator.getShared<ToastService>(),
    };
    // Without arguments both texts are empty strings, so the page can still be built from a bare
    // route.
    auto viewModel = std::make_shared<EmailTemplateDetailViewModel>(std::move(d), args ? args->title : QString(),
                                                                    args ? args->defaultText : QString());
    return new EmailTemplateDetailScreen(std::move(viewModel));
}
