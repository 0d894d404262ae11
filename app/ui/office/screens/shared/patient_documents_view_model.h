#pragma once

// The documents the patient signs on the questionnaire device: the practice's privacy statement and
// declaration of consent and, for a privately insured patient with a prescription, the fee agreement. One
// signature covers every document shown; it is checked by the backend as it is drawn. Saving uploads the
// image once, files one signed PDF per document and writes one signature row per document.
//
// The static rules say whether the patient's newest signature of a kind is current; the patient record
// and the appointment page count the documents still to sign for their badges.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_rows.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/questionnaire/patient_signature_writer.h"
#include "app/data/services/questionnaire/signature_verification_service.h"
#include "app/ui/office/screens/shared/questionnaire_mode_hold.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class BackendClient;
class FeeAgreementPdfService;
class PatientSignatureDao;
class PracticeDocumentPdfService;
class UniversalEntityService;

struct PatientDocumentsState {
    QList<OfficeDocument> documents;
    std::vector<PatientSignature> existingSignatures;
    // Reset to 0 on every signature change.
    int currentIndex = 0;
    // Entry 0 is true while a signature is present.
    std::map<int, bool> signedDocuments;
    bool isSaving = false;
    // The patient scrolled to the end of the documents.
    bool documentsRead = false;
    QString place;
    bool isVerifyingSignature = false;
    // The result of the last completed check.
    std::optional<SignatureVerdict> signatureVerdict;
    // Bumped with every change of the observed data, so that new data is a new state.
    qint64 revision = 0;

    bool operator==(const PatientDocumentsState& other) const
    {
        return revision == other.revision && currentIndex == other.currentIndex
               && signedDocuments == other.signedDocuments && isSaving == other.isSaving
               && documentsRead == other.documentsRead && place == other.place
               && isVerifyingSignature == other.isVerifyingSignature && signatureVerdict == other.signatureVerdict;
    }
};

// One document to sign: its title, kind ("datenschutz", "einwilligung", "honorarvereinbarung") and
// current version.
struct DocumentPage {
    QString title;
    QString kind;
    QString version;
    bool operator==(const DocumentPage&) const = default;
};

// Why the patient cannot go on yet, the first that applies.
enum class DocumentsBlock { notRead, noPlace, notSigned, checking };

class PatientDocumentsViewModel final : public StateViewModel<PatientDocumentsState> {
    Q_OBJECT
public:
    struct Dependencies {
        qint64 patientId = 0;
        std::optional<QString> insuranceType;
        std::optional<qint64> prescriptionId;
        Stream<std::vector<OfficeDocument>> documents = reactive_detail::endedStream<std::vector<OfficeDocument>>();
        Stream<std::vector<PatientSignature>> signatures = reactive_detail::endedStream<std::vector<PatientSignature>>();
        Stream<std::vector<Treatment>> treatments = reactive_detail::endedStream<std::vector<Treatment>>();
        // Asked only for a privately insured patient with a prescription.
        std::function<Stream<std::vector<PrescriptionWithDetails>>()> prescriptions;
        Stream<std::optional<PatientWithDetails>> patient = reactive_detail::endedStream<std::optional<PatientWithDetails>>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        std::function<QCoro::Task<qint64>()> officeId;
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<PatientSignatureDao> signatureDao;
        std::shared_ptr<FeeAgreementPdfService> feeAgreementPdf;
        std::shared_ptr<PracticeDocumentPdfService> practiceDocumentPdf;
        std::shared_ptr<SignatureVerificationService> verifier;
        QuestionnaireModeHold::SetMode setQuestionnaireMode;
        std::shared_ptr<ToastService> toasts;
        // The system clock when none.
        std::shared_ptr<Clock> clock;
    };

    static const QString kBucket; // "signatures"

    explicit PatientDocumentsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~PatientDocumentsViewModel() override;

    // The newest live signature of the kind (by signed_at): none → unsigned; its version equal to the
    // kind's current version → signed; otherwise outdated.
    static ConsentStatus consentStatusFor(const QString& documentType, const std::optional<Office>& office,
                                          const QList<OfficeDocument>& documents,
                                          const std::vector<PatientSignature>& signatures);
    // How many of the two practice documents are unsigned or outdated (0, 1 or 2).
    static int pendingConsentCount(const std::optional<Office>& office, const QList<OfficeDocument>& documents,
                                   const std::vector<PatientSignature>& signatures);
    // "Datenschutzerklärung", "Einwilligungserklärung", "Honorarvereinbarung".
    static QString pageTitle(const QString& kind);

    // Reads.
    QList<FeeAgreementRow> feeAgreementRows() const;
    std::optional<QString> currentFeeAgreementVersion() const;
    QString resolvedTextFor(const QString& kind) const;
    QList<DocumentPage> pages() const;
    QList<DocumentPage> pagesToSign() const;
    bool allDocsAlreadySigned() const;
    const QString& place() const { return state().place; }
    bool isSigned() const;
    bool isSignatureRejected() const;
    bool canContinue() const;
    std::optional<DocumentsBlock> continueBlock() const;
    SignatureFieldStatus fieldStatus() const;
    const std::optional<QByteArray>& lastSignatureImage() const { return lastSignatureImage_; }
    const std::optional<PatientWithDetails>& patient() const { return patient_; }
    const std::optional<PrescriptionWithDetails>& selectedPrescription() const { return selectedPrescription_; }
    const std::optional<Office>& office() const { return office_; }
    // True the first time only: the page then continues by itself when nothing needs signing.
    bool takeAutoContinue();
    // The toast of a failed save, over the screen.
    void showSaveFailed();

    // Actions.
    void sign(QByteArray png);
    void clearSignature();
    void setPlace(const QString& place);
    void setDocumentsRead(bool read);
    QCoro::Task<bool> saveAll();

private:
    // What an attempt already stored, kept for a retry of the same signature, place and pages.
    struct StoredAttempt {
        QByteArray image;
        QString place;
        QList<DocumentPage> pages;
        QString storagePath;
        std::map<QString, QString> pdfPaths;
    };

    QCoro::Task<void> check(QByteArray png, qint64 counter);
    QCoro::Task<std::map<QString, QString>> archivePdfs(QList<DocumentPage> pages, QByteArray image, DateTime signedAt);
    void dataChanged();

    Dependencies dependencies_;
    QuestionnaireModeHold mode_;
    bool isStatutory_ = false;
    std::vector<Treatment> treatments_;
    bool treatmentsLoaded_ = false;
    std::optional<PrescriptionWithDetails> selectedPrescription_;
    bool prescriptionLoaded_ = false;
    std::optional<PatientWithDetails> patient_;
    std::optional<Office> office_;
    bool officeLoaded_ = false;
    std::optional<QByteArray> lastSignatureImage_;
    qint64 verificationCounter_ = 0;
    bool autoContinueScheduled_ = false;
    std::optional<StoredAttempt> storedAttempt_;
};
