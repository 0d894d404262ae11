/*
 * Gives each route a C++ type that is only a way of constructing a PageRouteInfo. A record's
 * fields are listed in LUMRIK_ROUTE_ARGS; the route macro at the end pairs the record with its
 * route and wraps it through makeRouteArgs(). From there the router handles a plain name and a
 * shared, constant record, and a screen gets its fields back with argsAs(). The macros depend on
 * the naming: a route with arguments needs a record of the same name plus "Args", declared before
 * it.
 */
#pragma once

// Every route of the application with its typed arguments record, in the order of the route table
// (routes.cpp). Building a route object: `PatientDetailRoute({.patientWithDetails = p, .initialTab = 2})`;
// every argument is optional at this level, RequiredArgsGuard only checks that a record is there.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/appointment_type.h"
#include "app/ui/office/navigation/page_route_info.h"

// Declarations are enough here: the records hold these types behind shared pointers, and
// comparing, hashing and printing use the pointer and never the object. Includers are spared the
// entity headers.
struct AnamnesisForm;
struct AppointmentWithDetails;
struct BankTransaction;
struct HeilpraktikerServiceBlock;
struct Invoice;
struct Office;
struct Patient;
struct PatientImage;
struct PatientWithDetails;
struct PrescriptionWithDetails;
struct TherapistWithDetails;
struct Treatment;

// Keyed by the type without const, because describe() strips the const of RouteObject before the
// lookup. A type with no entry here still compiles but prints as "Instance of 'Object'".
template<> inline constexpr const char* kRouteObjectName<AnamnesisForm> = "AnamnesisForm";
template<> inline constexpr const char* kRouteObjectName<AppointmentWithDetails> = "AppointmentWithDetails";
template<> inline constexpr const char* kRouteObjectName<BankTransaction> = "BankTransaction";
template<> inline constexpr const char* kRouteObjectName<HeilpraktikerServiceBlock> = "HeilpraktikerServiceBlock";
template<> inline constexpr const char* kRouteObjectName<Invoice> = "Invoice";
template<> inline constexpr const char* kRouteObjectName<Office> = "Office";
template<> inline constexpr const char* kRouteObjectName<Patient> = "Patient";
template<> inline constexpr const char* kRouteObjectName<PatientImage> = "PatientImage";
template<> inline constexpr const char* kRouteObjectName<PatientWithDetails> = "PatientWithDetails";
template<> inline constexpr const char* kRouteObjectName<PrescriptionWithDetails> = "PrescriptionWithDetails";
template<> inline constexpr const char* kRouteObjectName<TherapistWithDetails> = "TherapistWithDetails";
template<> inline constexpr const char* kRouteObjectName<Treatment> = "Treatment";

// The object is constant because the caller, the route and the screen share it. Equality is that
// of the pointer: two copies of one patient make unequal records.
template<class T>
using RouteObject = std::shared_ptr<const T>;
using RouteCallback = std::shared_ptr<const std::function<void()>>;
using RouteAsyncFlagCallback = std::shared_ptr<const std::function<QCoro::Task<bool>()>>;
// A std::function cannot be compared with another one; holding it behind a shared pointer is what
// lets the record's defaulted operator== compile. Both callback types print as "Instance of
// 'Closure'".
template<> inline constexpr const char* kRouteObjectName<std::function<void()>> = "Closure";
template<> inline constexpr const char* kRouteObjectName<std::function<QCoro::Task<bool>()>> = "Closure";

// One paragraph of a licence text; indent -1 marks a centred heading.
struct LicenseParagraph {
    QString text;
    int indent = 0;

    // Equality, describe() and hashValue() together let a paragraph sit inside a record: the
    // constrained templates in route_args_detail pick the last two up by name, so renaming either
    // breaks LicenseRouteArgs.
    bool operator==(const LicenseParagraph&) const = default;
    // The text "Terms" with indent -1 gives "Terms (-1)".
    QString describe() const { return QStringLiteral("%1 (%2)").arg(text).arg(indent); }
    std::size_t hashValue() const { return qHash(text) ^ std::hash<int>()(indent); }
};

// The pattern for the records below: callers use designated initialisers, which C++ requires in
// declaration order, so moving a field can break call sites. A new field must also be added to the
// macro line. Left out there, it would still count in operator==, which covers all members, but be
// missing from the hash and the printed text.
struct LoginRouteArgs {
    std::optional<QString> key;
    std::optional<QString> initialEmail;
    // With nothing set this prints "LoginRouteArgs{key: null, initialEmail: null}". An empty
    // e-mail is not the same as none: it prints as blank and makes the record unequal.
    LUMRIK_ROUTE_ARGS(LoginRouteArgs, key, initialEmail)
};
struct InviteAcceptedRouteArgs {
    std::optional<QString> key;
    std::optional<QString> email;
    LUMRIK_ROUTE_ARGS(InviteAcceptedRouteArgs, key, email)
};
struct LicenseRouteArgs {
    std::optional<QString> key;
    // A plain string, so leaving it out shows as an empty text and not as null.
    QString name;
    // Printed and hashed level by level: one inner list holding the paragraph "A" with indent 0
    // appears as "[[A (0)]]". The order of both levels counts for equality.
    QList<QList<LicenseParagraph>> licenses;
    LUMRIK_ROUTE_ARGS(LicenseRouteArgs, key, name, licenses)
};
struct PatientDetailRouteArgs {
    std::optional<QString> key;
    // The only field openPatientDetailById() fills; the others keep their defaults on that way in.
    RouteObject<PatientWithDetails> patientWithDetails;
    // Part of equality like every field: the same patient on tab 0 and on tab 2 gives two unequal
    // records.
    int initialTab = 0;
    bool prescriptionsOnly = false;
    // A Row here, but a QVariantMap in PrescriptionDetailRouteArgs: the fields share a name, not a
    // type.
    std::optional<Row> prefilledScanData;
    std::optional<QString> initialSearchName;
    bool focusPhone = false;
    // The macro turns this list into text and fieldNames() splits it at the commas, trimming what
    // the line break leaves. Entries must therefore be bare field names; an expression with a
    // comma in it would shift the labels of the fields after it.
    LUMRIK_ROUTE_ARGS(PatientDetailRouteArgs, key, patientWithDetails, initialTab, prescriptionsOnly, prefilledScanData,
                      initialSearchName, focusPhone)
};
struct PatientWizardRouteArgs {
    std::optional<QString> key;
    std::optional<QString> initialName;
    RouteObject<PatientWithDetails> patient;
    // Compared element by element through the pointers, so the same prescriptions in another
    // order, or loaded again into new objects, make the record unequal.
    QList<RouteObject<PrescriptionWithDetails>> activePrescriptions;
    // Printed as ISO 8601 text and hashed by its microseconds since the epoch.
    std::optional<DateTime> preSelectedStart;
    std::optional<qint64> preSelectedTherapistId;
    LUMRIK_ROUTE_ARGS(PatientWizardRouteArgs, key, initialName, patient, activePrescriptions, preSelectedStart,
                      preSelectedTherapistId)
};
struct ComplaintsRouteArgs {
    std::optional<QString> key;
    // Unset and 0 are different values: nullopt hashes to 0, while an id of 0 is hashed and then
    // combined with the seed 1.
    std::optional<qint64> patientId;
    LUMRIK_ROUTE_ARGS(ComplaintsRouteArgs, key, patientId)
};
// Has the same fields as ComplaintsRouteArgs but remains a type of its own: equals() and argsAs()
// check the type, so asking this route for a ComplaintsRouteArgs gives null.
struct CreateComplaintRouteArgs {
    std::optional<QString> key;
    std::optional<qint64> patientId;
    LUMRIK_ROUTE_ARGS(CreateComplaintRouteArgs, key, patientId)
};
struct PatientImageViewerRouteArgs {
    std::optional<QString> key;
    std::optional<qint64> patientId;
    // Not checked against initialImages here; with the defaults the index is 0 and the list is
    // empty.
    int initialIndex = 0;
    QList<RouteObject<PatientImage>> initialImages;
    LUMRIK_ROUTE_ARGS(PatientImageViewerRouteArgs, key, patientId, initialIndex, initialImages)
};
struct AppointmentDetailRouteArgs {
    std::optional<QString> key;
    // May be null even though the route has a record: AppointmentDetailRoute() passes
    // RequiredArgsGuard with nothing in this field, so the reader has to check it.
    RouteObject<AppointmentWithDetails> appointment;
    LUMRIK_ROUTE_ARGS(AppointmentDetailRouteArgs, key, appointment)
};
struct WaitlistEntryRouteArgs {
    std::optional<QString> key;
    // Two ids of one type side by side; naming them at the call keeps them from being swapped
    // unnoticed.
    std::optional<qint64> patientId;
    std::optional<qint64> entryId;
    LUMRIK_ROUTE_ARGS(WaitlistEntryRouteArgs, key, patientId, entryId)
};
struct ReportRouteArgs {
    std::optional<QString> key;
    std::optional<qint64> appointmentId;
    std::optional<QString> initialReport;
    std::optional<QString> previousReport;
    std::optional<DateTime> prescriptionDate;
    std::optional<DateTime> appointmentDate;
    std::optional<QString> finding;
    // Printed through the enum's dbValue() and hashed by its underlying integer; unset prints as
    // null.
    std::optional<AppointmentStatus> appointmentStatus;
    LUMRIK_ROUTE_ARGS(ReportRouteArgs, key, appointmentId, initialReport, previousReport, prescriptionDate,
                      appointmentDate, finding, appointmentStatus)
};
struct EmailTemplateDetailRouteArgs {
    std::optional<QString> key;
    QString title;
    QString defaultText;
    LUMRIK_ROUTE_ARGS(EmailTemplateDetailRouteArgs, key, title, defaultText)
};
struct PatientSelectionRouteArgs {
    std::optional<QString> key;
    std::optional<DateTime> preSelectedDateTime;
    std::optional<qint64> preSelectedTherapistId;
    std::optional<int> preSelectedDurationMinutes;
    // Independent of forWaitlist: the record does not prevent both from being true.
    bool forManualInvoice = false;
    bool forWaitlist = false;
    LUMRIK_ROUTE_ARGS(PatientSelectionRouteArgs, key, preSelectedDateTime, preSelectedTherapistId,
                      preSelectedDurationMinutes, forManualInvoice, forWaitlist)
};
struct AddAppointmentFinderRouteArgs {
    std::optional<QString> key;
    RouteObject<PatientWithDetails> selectedPatient;
    RouteObject<PrescriptionWithDetails> selectedPrescription;
    std::optional<DateTime> preSelectedStart;
    std::optional<qint64> preSelectedTherapistId;
    std::optional<QString> initialAvailability;
    bool prescriptionStepSkipped = false;
    bool prescriptionJustCreated = false;
    std::optional<int> initialShowWeeks;
    bool autoConfirmFirstSuggestion = false;
    // Prescription id -> therapist ids.
    std::optional<std::map<qint64, QList<qint64>>> initialTherapistsByPrescription;
    std::optional<qint64> waitlistEntryId;
    // The map is walked in key order, so the order of insertion affects neither text nor hash: 5
    // with [7, 8] added before 3 with [] prints as "{3: [], 5: [7, 8]}". An unset map prints as
    // null, an empty one as "{}".
    LUMRIK_ROUTE_ARGS(AddAppointmentFinderRouteArgs, key, selectedPatient, selectedPrescription, preSelectedStart,
                      preSelectedTherapistId, initialAvailability, prescriptionStepSkipped, prescriptionJustCreated,
                      initialShowWeeks, autoConfirmFirstSuggestion, initialTherapistsByPrescription, waitlistEntryId)
};
struct PrescriptionDetailRouteArgs {
    std::optional<QString> key;
    RouteObject<PatientWithDetails> patient;
    RouteObject<PrescriptionWithDetails> prescriptionWithDetails;
    // The scan-data map as the scan service answers it ("_scan_image_bytes" as bytes).
    std::optional<QVariantMap> prefilledScanData;
    bool carryoverFromScan = false;
    bool showAppointmentsWithoutPrescriptionFallback = false;
    // The start, the therapist id and the availability below have the types of the fields without
    // the prefix in AddAppointmentFinderRouteArgs, so they can be handed on unchanged.
    std::optional<DateTime> fallbackPreSelectedStart;
    std::optional<qint64> fallbackPreSelectedTherapistId;
    std::optional<int> fallbackPreSelectedDurationMinutes;
    std::optional<QString> fallbackInitialAvailability;
    std::optional<int> fallbackWaitlistWeeks;
    std::optional<qint64> fallbackWaitlistEntryId;
    bool startInEditMode = false;
    // Of the scan map, only the keys enter the hash and the text, while operator== compares the
    // values too. Two scans with the same keys and different contents may thus hash alike and
    // still be unequal.
    LUMRIK_ROUTE_ARGS(PrescriptionDetailRouteArgs, key, patient, prescriptionWithDetails, prefilledScanData,
                      carryoverFromScan, showAppointmentsWithoutPrescriptionFallback, fallbackPreSelectedStart,
                      fallbackPreSelectedTherapistId, fallbackPreSelectedDurationMinutes, fallbackInitialAvailability,
                      fallbackWaitlistWeeks, fallbackWaitlistEntryId, startInEditMode)
};
struct TherapistDetailRouteArgs {
    std::optional<QString> key;
    RouteObject<TherapistWithDetails> therapist;
    // openTherapistDetailById() fills this with the whole list it received and takes `therapist`
    // from it, so that pointer occurs in here as well.
    QList<RouteObject<TherapistWithDetails>> existingTherapists;
    int initialTab = 0;
    LUMRIK_ROUTE_ARGS(TherapistDetailRouteArgs, key, therapist, existingTherapists, initialTab)
};
struct ShiftScheduleRouteArgs {
    std::optional<QString> key;
    RouteObject<TherapistWithDetails> therapist;
    LUMRIK_ROUTE_ARGS(ShiftScheduleRouteArgs, key, therapist)
};
struct AddOrUpdateTreatmentRouteArgs {
    std::optional<QString> key;
    RouteObject<Treatment> treatment;
    std::optional<QString> therapyType;
    LUMRIK_ROUTE_ARGS(AddOrUpdateTreatmentRouteArgs, key, treatment, therapyType)
};
struct AnamnesisFormEditorRouteArgs {
    std::optional<QString> key;
    RouteObject<AnamnesisForm> form;
    LUMRIK_ROUTE_ARGS(AnamnesisFormEditorRouteArgs, key, form)
};
struct PracticeDocumentEditorRouteArgs {
    std::optional<QString> key;
    // The document type ("datenschutz", "einwilligung").
    std::optional<QString> docType;
    LUMRIK_ROUTE_ARGS(PracticeDocumentEditorRouteArgs, key, docType)
};
struct ServiceBlockEditorRouteArgs {
    std::optional<QString> key;
    RouteObject<HeilpraktikerServiceBlock> block;
    LUMRIK_ROUTE_ARGS(ServiceBlockEditorRouteArgs, key, block)
};
struct BankTransactionDetailRouteArgs {
    std::optional<QString> key;
    // Nothing ties the id to initialTransaction; a caller that sets both has to pass a matching
    // pair.
    std::optional<qint64> bankTransactionId;
    RouteObject<BankTransaction> initialTransaction;
    LUMRIK_ROUTE_ARGS(BankTransactionDetailRouteArgs, key, bankTransactionId, initialTransaction)
};
struct InvoiceEditorRouteArgs {
    std::optional<QString> key;
    std::optional<qint64> prescriptionId;
    // Unset and empty are distinct: nullopt prints as null, an empty list as "[]", and the records
    // are unequal.
    std::optional<QList<qint64>> appointmentIdsWithoutPrescription;
    std::optional<qint64> manualPatientId;
    std::optional<qint64> noShowAppointmentId;
    LUMRIK_ROUTE_ARGS(InvoiceEditorRouteArgs, key, prescriptionId, appointmentIdsWithoutPrescription, manualPatientId,
                      noShowAppointmentId)
};
struct InvoiceDetailRouteArgs {
    std::optional<QString> key;
    std::optional<qint64> invoiceId;
    // Takes part in equality, so the read-only and the editable view of one invoice are different
    // routes to operator==.
    bool readOnly = false;
    RouteObject<Invoice> initialInvoice;
    LUMRIK_ROUTE_ARGS(InvoiceDetailRouteArgs, key, invoiceId, readOnly, initialInvoice)
};
struct PatientFormOverviewRouteArgs {
    std::optional<QString> key;
    RouteObject<PatientWithDetails> patientWithDetails;
    std::optional<AppointmentType> appointmentType;
    std::optional<qint64> prescriptionId;
    // The one flag in these records that defaults to true; a caller that does not want it has to
    // say so.
    bool needsAnamnese = true;
    LUMRIK_ROUTE_ARGS(PatientFormOverviewRouteArgs, key, patientWithDetails, appointmentType, prescriptionId,
                      needsAnamnese)
};
struct PatientQuestionnaireRouteArgs {
    std::optional<QString> key;
    RouteObject<PatientWithDetails> patientWithDetails;
    int pageOffset = 0;
    int pagesAfter = 0;
    std::optional<AppointmentType> appointmentType;
    std::optional<qint64> prescriptionId;
    LUMRIK_ROUTE_ARGS(PatientQuestionnaireRouteArgs, key, patientWithDetails, pageOffset, pagesAfter, appointmentType,
                      prescriptionId)
};
// Field for field the same as PatientQuestionnaireRouteArgs, yet not convertible to it; passing
// values from one to the other means copying them by name.
struct PatientAnamneseRouteArgs {
    std::optional<QString> key;
    RouteObject<PatientWithDetails> patientWithDetails;
    int pageOffset = 0;
    int pagesAfter = 0;
    std::optional<AppointmentType> appointmentType;
    std::optional<qint64> prescriptionId;
    LUMRIK_ROUTE_ARGS(PatientAnamneseRouteArgs, key, patientWithDetails, pageOffset, pagesAfter, appointmentType,
                      prescriptionId)
};
struct PatientDocumentsRouteArgs {
    std::optional<QString> key;
    // Separate from patientWithDetails, so the route can be opened with an id alone; the record
    // does not check that the two agree.
    std::optional<qint64> patientId;
    RouteObject<PatientWithDetails> patientWithDetails;
    int pageOffset = 0;
    int pagesAfter = 0;
    std::optional<AppointmentType> appointmentType;
    std::optional<qint64> prescriptionId;
    LUMRIK_ROUTE_ARGS(PatientDocumentsRouteArgs, key, patientId, patientWithDetails, pageOffset, pagesAfter,
                      appointmentType, prescriptionId)
};
struct OfficeDetailRouteArgs {
    std::optional<QString> key;
    RouteObject<Office> office;
    // The field to focus first ("invoiceVatId", ...).
    std::optional<QString> focusField;
    LUMRIK_ROUTE_ARGS(OfficeDetailRouteArgs, key, office, focusField)
};
struct PdfViewerRouteArgs {
    std::optional<QString> key;
    QString url;
    QString title;
    // Null when the caller offers no such action, so test the pointer before calling. The route's
    // copies share the callback and keep it and its captures alive; whatever it captures by
    // reference must last as long. Wrapping the same lambda twice gives two pointers and unequal
    // records.
    RouteCallback onRename;
    RouteAsyncFlagCallback onDelete;
    LUMRIK_ROUTE_ARGS(PdfViewerRouteArgs, key, url, title, onRename, onDelete)
};

// A route without a record: `args` stays null, so RequiredArgsGuard would turn it away. The name
// is the struct's own name as text, so renaming a route here changes the string it is looked up
// and printed by.
#define LUMRIK_ROUTE(Route)                                                                                         \
    struct Route : PageRouteInfo {                                                                                  \
        static inline const QString kName = QStringLiteral(#Route);                                                 \
        Route() : PageRouteInfo(kName) {}                                                                           \
    };
// The default argument still builds a record: PatientDetailRoute() has one with default fields,
// while PageRouteInfo(PatientDetailRoute::kName) has none and is caught by RequiredArgsGuard. The
// record is moved into shared constant storage, so copying the route does not copy the fields.
#define LUMRIK_ROUTE_WITH_ARGS(Route)                                                                               \
    struct Route : PageRouteInfo {                                                                                  \
        static inline const QString kName = QStringLiteral(#Route);                                                 \
        explicit Route(Route##Args args = {}) : PageRouteInfo(kName, makeRouteArgs(std::move(args))) {}             \
    };

// Choosing the macro decides whether a route can carry arguments, and with it whether
// RequiredArgsGuard can ever let it open. LicenseRoute with a record and LicensesRoute without one
// differ by a single letter.
LUMRIK_ROUTE_WITH_ARGS(LoginRoute)
LUMRIK_ROUTE(SetPasswordRoute)
LUMRIK_ROUTE_WITH_ARGS(InviteAcceptedRoute)
LUMRIK_ROUTE_WITH_ARGS(LicenseRoute)
LUMRIK_ROUTE(LicensesRoute)
LUMRIK_ROUTE(PrivacyRoute)
LUMRIK_ROUTE(TermsRoute)
LUMRIK_ROUTE(NoOfficeRoute)
LUMRIK_ROUTE(MainScaffold)
LUMRIK_ROUTE(CalendarRoute)
LUMRIK_ROUTE(PatientsRoute)
LUMRIK_ROUTE(TherapistsRoute)
LUMRIK_ROUTE(InvoiceRoute)
LUMRIK_ROUTE(CommunicationRoute)
LUMRIK_ROUTE(StatisticsRoute)
LUMRIK_ROUTE(LeistungenRoute)
LUMRIK_ROUTE(OfficeRoute)
LUMRIK_ROUTE(ProfileRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientWizardRoute)
LUMRIK_ROUTE(StyleGuideRoute)
LUMRIK_ROUTE_WITH_ARGS(ComplaintsRoute)
LUMRIK_ROUTE_WITH_ARGS(CreateComplaintRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientImageViewerRoute)
LUMRIK_ROUTE_WITH_ARGS(AppointmentDetailRoute)
LUMRIK_ROUTE(AppointmentRequestsRoute)
LUMRIK_ROUTE(WaitlistRoute)
LUMRIK_ROUTE(AiScannerRoute)
LUMRIK_ROUTE(GkvStammdatenImportRoute)
LUMRIK_ROUTE_WITH_ARGS(WaitlistEntryRoute)
LUMRIK_ROUTE_WITH_ARGS(ReportRoute)
LUMRIK_ROUTE_WITH_ARGS(EmailTemplateDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientSelectionRoute)
LUMRIK_ROUTE_WITH_ARGS(AddAppointmentFinderRoute)
LUMRIK_ROUTE_WITH_ARGS(PrescriptionDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(TherapistDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(ShiftScheduleRoute)
LUMRIK_ROUTE_WITH_ARGS(AddOrUpdateTreatmentRoute)
LUMRIK_ROUTE_WITH_ARGS(AnamnesisFormEditorRoute)
LUMRIK_ROUTE_WITH_ARGS(PracticeDocumentEditorRoute)
LUMRIK_ROUTE_WITH_ARGS(ServiceBlockEditorRoute)
LUMRIK_ROUTE_WITH_ARGS(BankTransactionDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(InvoiceEditorRoute)
LUMRIK_ROUTE_WITH_ARGS(InvoiceDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientFormOverviewRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientQuestionnaireRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientAnamneseRoute)
LUMRIK_ROUTE_WITH_ARGS(PatientDocumentsRoute)
LUMRIK_ROUTE(PatientQuestionnaireCompleteRoute)
LUMRIK_ROUTE_WITH_ARGS(OfficeDetailRoute)
LUMRIK_ROUTE_WITH_ARGS(PdfViewerRoute)
LUMRIK_ROUTE(BankApiDebugRoute)

#undef LUMRIK_ROUTE
#undef LUMRIK_ROUTE_WITH_ARGS
