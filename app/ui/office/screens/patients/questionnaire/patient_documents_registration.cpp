/*
 * Gathers what the documents page needs from the service locator, builds its view model and
 * returns the screen that shows it. The route's arguments are checked first, so a missing patient
 * or a patient without an id throws before a service is resolved. Everything then goes into one
 * dependency struct that is moved into the view model, while the route arguments go to the screen
 * itself, which needs them again for the next page. Some services are fetched as optional, so the
 * page can also be built where they are not registered.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_documents_registration.h"

#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/questionnaire/patient_documents_screen.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

QWidget* createPatientDocumentsScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PatientDocumentsRouteArgs* routeArgs = route.argsAs<PatientDocumentsRouteArgs>();
    if (!routeArgs || !routeArgs->patientWithDetails)
        throw ArgumentError(QStringLiteral("PatientDocumentsRoute needs the patient."));
    const PatientDocumentsRouteArgs args = *routeArgs;
    // An id given in the route wins over the patient's own: with 7 in the route and 9 on the
    // patient, streams and writes use 7. An unset route id falls back to the patient's.
    const std::optional<qint64> patientId = args.patientId ? args.patientId : args.patientWithDetails->patient.id;
    if (!patientId)
        throw ArgumentError(QStringLiteral("PatientDocumentsRoute needs a stored patient."));

    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<PrescriptionService> prescriptions = locator.getShared<PrescriptionService>();
    const std::shared_ptr<PatientSignatureDao> signatureDao = locator.getShared<PatientSignatureDao>();

    PatientDocumentsViewModel::Dependencies d;
    d.patientId = *patientId;
    d.insuranceType = args.patientWithDetails->patient.insuranceType;
    d.prescriptionId = args.prescriptionId;
    d.documents = entities->observe<OfficeDocument>();
    d.signatures = signatureDao->observeByPatient(*patientId);
    d.treatments = entities->observe<Treatment>();
    // The callback holds its own reference to the service and asks for the stream only when
    // called, so it stays valid after this function returns.
    d.prescriptions = [prescriptions] { return prescriptions->observePrescriptionsWithDetails(); };
    d.patient = locator.get<PatientService>().observePatientWithDetailsById(*patientId);
    d.office = office->observeOffice();
    d.officeId = [office] { return office->getOfficeId(); };
    d.client = locator.getShared<BackendClient>();
    d.entities = entities;
    d.signatureDao = signatureDao;
    d.feeAgreementPdf = locator.getShared<FeeAgreementPdfService>();
    d.practiceDocumentPdf = locator.getShared<PracticeDocumentPdfService>();
    d.verifier = locator.getSharedIfRegistered<SignatureVerificationService>();
    d.setQuestionnaireMode = questionnaireModeOf(locator.getSharedIfRegistered<QuestionnaireGate>());
    d.toasts = locator.getShared<ToastService>();
    d.clock = locator.getSharedIfRegistered<Clock>();

    PatientDocumentsScreen::Pick pick;
    // Without a salutation service the callback stays empty, and the screen then uses the informal
    // wording.
    if (const std::shared_ptr<SalutationService> salutation = locator.getSharedIfRegistered<SalutationService>())
        pick = [salutation](const QString& informal, const QString& formal) { return salutation->pick(informal, formal); };
    // No parent is passed, so the caller has to take ownership of the returned widget.
    return new PatientDocumentsScreen(std::make_shared<PatientDocumentsViewModel>(std::move(d)), args, std::move(pick));
}
