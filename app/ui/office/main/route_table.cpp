/*
 * Pairs each route name with guard flags and a function that creates its page. Two helpers make a
 * plain entry: route() sets the name and flags, withPage() attaches the builder. mainScaffold()
 * assembles the one nested entry, whose tab children take their builders from factories that the
 * screen folders register. appRouteTable() collects everything in a static list on its first call
 * and returns that same list afterwards. The lambdas call getIt() when a page is created, not when
 * the table is built.
 */
#include "app/ui/office/main/route_table.h"

#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/screens/appointments/appointment_screens_registration.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_factory.h"
#include "app/ui/office/screens/appointments/report/report_factory.h"
#include "app/ui/office/screens/calendar/calendar_screens_registration.h"
#include "app/ui/office/screens/communication/communication_screens_registration.h"
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_registration.h"
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_registration.h"
#include "app/ui/office/screens/invoice/gkv_import/gkv_import_registration.h"
#include "app/ui/office/screens/invoice/invoice_screens_registration.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_registration.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_registration.h"
#include "app/ui/office/screens/leistungen/leistungen_screens_registration.h"
#include "app/ui/office/screens/licenses/license_screen.h"
#include "app/ui/office/screens/licenses/licenses_screen.h"
#include "app/ui/office/screens/login/login_screens_registration.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_registration.h"
#include "app/ui/office/screens/patients/detail/patient_detail_factory.h"
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_screens_registration.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_factory.h"
#include "app/ui/office/screens/patients/patient_screens_registration.h"
#include "app/ui/office/screens/patients/questionnaire/patient_documents_registration.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow_factory.h"
#include "app/ui/office/screens/patients/viewer/patient_image_viewer_screen.h"
#include "app/ui/office/screens/appointmentrequests/appointment_requests_screens_registration.h"
#include "app/ui/office/screens/waitlist/waitlist_screens_registration.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_registration.h"
#include "app/ui/office/screens/office/addtreatment/add_treatment_registration.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_registration.h"
#include "app/ui/office/screens/office/detail/office_detail_registration.h"
#include "app/ui/office/screens/office/documents/practice_document_editor_registration.h"
#include "app/ui/office/screens/office/office_screens_registration.h"
#include "app/ui/office/screens/office/serviceblock/service_block_editor_registration.h"
#include "app/ui/office/screens/profile/profile_registration.h"
#include "app/ui/office/screens/statistics/statistics_screens_registration.h"
#include "app/ui/office/screens/style_guide/style_guide_screen.h"
#include "app/ui/office/screens/therapists/therapist_screens_registration.h"
#include "app/ui/shared/views/pdf/pdf_viewer_registration.h"

namespace {

// Each flag is its own bit, so a set of guards is written with |, for example A | O | R = 7.
// Combining them yields an int, which does not convert back to Guards implicitly; that is why
// route() takes an int. A new flag needs the next free power of two and its own line in route().
enum Guards { None = 0, A = 1, O = 2, R = 4 };

// Makes an entry without a page; the caller adds one through withPage() or sets def.page itself.
// It masks the flags one by one. With A | O = 3, 3 & 1 and 3 & 2 are non-zero and 3 & 4 is 0, so
// the auth and office guards are set and the required-args guard is not.
RouteDef route(const QString& name, int guards)
{
    RouteDef def;
    def.name = name;
    def.authGuard = guards & A;
    def.officeGuard = guards & O;
    def.requiredArgsGuard = guards & R;
    return def;
}

// Takes the entry by value, so the temporary from route() can be changed and handed on without
// touching a shared object. This lets each table entry be a single expression. A page already set
// on the entry would be replaced.
RouteDef withPage(RouteDef def, RouteDef::PageBuilder page)
{
    def.page = std::move(page);
    return def;
}

// Ignores the route info, since the list needs no arguments. The screen receives sole ownership of
// the registry through the unique_ptr, and a new registry is made for each page.
QWidget* licensesPage(const PageRouteInfo&)
{
    return new LicensesScreen(std::make_unique<ResourceLicenseRegistry>());
}

// Shows the licences of one package, which arrive as route arguments.
QWidget* licensePage(const PageRouteInfo& route)
{
    const LicenseRouteArgs* args = route.argsAs<LicenseRouteArgs>();
    // LicenseRoute is declared without R, so this builder handles missing arguments itself: a null
    // args gives a screen with an empty name and no licences instead of a null dereference.
    return args ? new LicenseScreen(args->name, args->licenses) : new LicenseScreen(QString(), {});
}

// Builds the parent entry for the tabs in three steps that depend on their order: append the
// children, let the folders fill tabPages, then copy the matching factory into each child.
RouteDef mainScaffold()
{
    RouteDef def = route(MainScaffold::kName, A | O);
    def.initial = true;
    // The page is created without a parent widget here, so its ownership goes to whoever calls the
    // builder.
    def.page = [](const PageRouteInfo&) -> QWidget* { return new MainScaffoldPage(); };
    // Children start as a bare name with no guard flags; A | O stands on the parent entry alone.
    // The order of this list matters, because the first name becomes the initial tab below. A tab
    // needs both its name here and a registration further down, since a factory whose name is
    // missing from this list is never looked up.
    for (const QString& child : {CalendarRoute::kName, PatientsRoute::kName, TherapistsRoute::kName, InvoiceRoute::kName,
                                 CommunicationRoute::kName, StatisticsRoute::kName, LeistungenRoute::kName,
                                 OfficeRoute::kName, ProfileRoute::kName})
        def.children.append(route(child, None));
    // This is CalendarRoute as long as it heads the list above. Putting another name first would
    // change the start tab without any other edit.
    def.children.first().initial = true;
    // A new tab: one line here, naming its folder's registration.
    TabPageFactories tabPages;
    // These calls must run before the loop below reads the map. Their order need not match the
    // order of the children, because the factories are looked up by route name.
    registerCalendarTabPages(tabPages);
    registerPatientTabPages(tabPages);
    registerProfileTabPages(tabPages);
    registerLeistungenTabPages(tabPages);
    registerInvoiceTabPages(tabPages);
    registerTherapistTabPages(tabPages);
    registerOfficeTabPages(tabPages);
    registerCommunicationTabPages(tabPages);
    registerStatisticsTabPages(tabPages);
    // Iterates by non-const reference because the page is written into the stored child; a copy
    // would lose it.
    for (RouteDef& child : def.children) {
        // A name that nobody registered yields an empty factory, which tests false, and the child
        // then stays without a page. The lambda captures the factory by value because tabPages is
        // gone once this function returns, while the page is built later.
        if (const TabPageFactory factory = tabPages.value(child.name))
            child.page = [factory](const PageRouteInfo& info) { return factory(getIt(), info); };
    }
    return def;
}

} // namespace

// The returned reference stays valid for the rest of the program, and callers share one list that
// they cannot change through it.
const QList<RouteDef>& appRouteTable()
{
    // The local static is initialised once, on the first call. The guard flags fall into groups:
    // login, password, invitation, licence and legal pages carry none, NoOfficeRoute carries A
    // alone, and every entry from mainScaffold() on has at least A | O. R is added where the page
    // is declared to need arguments. Builders that leave their PageRouteInfo unnamed ignore the
    // arguments. StatisticsRoute::kName occurs twice, here and among the scaffold's children, so a
    // name alone does not identify one entry in the whole tree.
    static const QList<RouteDef> table{
        withPage(route(LoginRoute::kName, None), [](const PageRouteInfo& info) { return createLoginScreen(getIt(), info); }),
        withPage(route(SetPasswordRoute::kName, None), [](const PageRouteInfo&) { return createSetPasswordScreen(getIt()); }),
        withPage(route(InviteAcceptedRoute::kName, None),
                 [](const PageRouteInfo& info) { return createInviteAcceptedScreen(getIt(), info); }),
        withPage(route(LicenseRoute::kName, None), licensePage),
        withPage(route(LicensesRoute::kName, None), licensesPage),
        withPage(route(PrivacyRoute::kName, None), createPrivacyScreen),
        withPage(route(TermsRoute::kName, None), createTermsScreen),
        withPage(route(NoOfficeRoute::kName, A), [](const PageRouteInfo&) { return createNoOfficeScreen(getIt()); }),
        mainScaffold(),
        withPage(route(PatientDetailRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createPatientDetailScreen(getIt(), info); }),
        withPage(route(PatientWizardRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createPatientWizardScreen(getIt(), info); }),
        withPage(route(StyleGuideRoute::kName, A | O), [](const PageRouteInfo&) { return new StyleGuideScreen; }),
        withPage(route(ComplaintsRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createComplaintsScreen(getIt(), info); }),
        withPage(route(CreateComplaintRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createCreateComplaintScreen(getIt(), info); }),
        withPage(route(PatientImageViewerRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPatientImageViewerScreen(getIt(), info); }),
        withPage(route(AppointmentDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createAppointmentDetailScreen(getIt(), info); }),
        withPage(route(AppointmentRequestsRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createAppointmentRequestsScreen(getIt(), info); }),
        withPage(route(WaitlistRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createWaitlistScreen(getIt(), info); }),
        withPage(route(AiScannerRoute::kName, A | O), [](const PageRouteInfo& info) { return createAiScannerScreen(getIt(), info); }),
        withPage(route(GkvStammdatenImportRoute::kName, A | O), [](const PageRouteInfo&) { return createGkvStammdatenImportScreen(getIt()); }),
        withPage(route(WaitlistEntryRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createWaitlistEntryScreen(getIt(), info); }),
        withPage(route(ReportRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createReportScreen(getIt(), info); }),
        withPage(route(EmailTemplateDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createEmailTemplateDetailScreen(getIt(), info); }),
        // The statistics tab once more as a full page of its own.
        withPage(route(StatisticsRoute::kName, A | O), [](const PageRouteInfo&) { return createStatisticsScreen(getIt()); }),
        withPage(route(PatientSelectionRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createPatientSelectionScreen(getIt(), info); }),
        withPage(route(AddAppointmentFinderRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createAddAppointmentFinderScreen(getIt(), info); }),
        withPage(route(PrescriptionDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) -> QWidget* {
                     // Without a patient there is no record to show: the main page instead.
                     if (QWidget* screen = createPrescriptionDetailScreen(getIt(), info))
                         return screen;
                     // This only builds the main page in place of the record; it does not navigate
                     // to the MainScaffold route. The lambda's explicit QWidget* return type is
                     // needed because its two return statements have different pointer types.
                     return new MainScaffoldPage();
                 }),
        withPage(route(TherapistDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createTherapistDetailScreen(getIt(), info); }),
        withPage(route(ShiftScheduleRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createShiftScheduleScreen(getIt(), info); }),
        withPage(route(AddOrUpdateTreatmentRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createAddOrUpdateTreatmentScreen(getIt(), info); }),
        withPage(route(AnamnesisFormEditorRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createAnamnesisFormEditorScreen(getIt(), info); }),
        withPage(route(PracticeDocumentEditorRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPracticeDocumentEditorScreen(getIt(), info); }),
        withPage(route(ServiceBlockEditorRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createServiceBlockEditorScreen(getIt(), info); }),
        withPage(route(BankTransactionDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createBankTransactionDetailScreen(getIt(), info); }),
        withPage(route(InvoiceEditorRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createInvoiceEditorScreen(getIt(), info); }),
        withPage(route(InvoiceDetailRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createInvoiceDetailScreen(getIt(), info); }),
        withPage(route(PatientFormOverviewRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPatientFormOverviewScreen(getIt(), info); }),
        withPage(route(PatientQuestionnaireRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPatientQuestionnaireScreen(getIt(), info); }),
        withPage(route(PatientAnamneseRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPatientAnamneseScreen(getIt(), info); }),
        withPage(route(PatientDocumentsRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPatientDocumentsScreen(getIt(), info); }),
        withPage(route(PatientQuestionnaireCompleteRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createPatientQuestionnaireCompleteScreen(getIt(), info); }),
        withPage(route(OfficeDetailRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createOfficeDetailScreen(getIt(), info); }),
        withPage(route(PdfViewerRoute::kName, A | O | R),
                 [](const PageRouteInfo& info) { return createPdfViewerScreen(getIt(), info); }),
        withPage(route(BankApiDebugRoute::kName, A | O),
                 [](const PageRouteInfo& info) { return createBankApiDebugScreen(getIt(), info); }),
    };
    return table;
}
