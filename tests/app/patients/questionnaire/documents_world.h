/*
 * Wires a PatientDocumentsViewModel to one seeded patient and office so that a test can drive the
 * signing flow and look at its effects. The constructor seeds the patient and publishes the
 * office; make() then publishes the patient, fills the dependencies and drains the event loop
 * before it hands the view model out. The fakes stay in the world as shared pointers, so their
 * switches can be flipped and their records read after make(). The view model gets lambdas that
 * capture the world, so the world has to outlive it.
 */
#pragma once

// The documents page's view model on the embedded backend and the encrypted mirror (uploads and rows are
// real), its other sources as subjects the test fills, a signature check that answers when told, and PDF
// services that record what they file and fail for the kinds asked to.

#include <memory>
#include <set>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"
#include "app/ui/office/screens/shared/patient_documents_view_model.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "platform/reactive/first.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/sync_world.h"

namespace documents_test {

using namespace Qt::StringLiterals;

// A held check waits on a subject of its own, so a test can answer several open checks in any
// order.
class FakeVerifier final : public SignatureVerificationService {
public:
    // Without holding, every check answers `immediate` at once.
    bool holding = false;
    SignatureVerdict immediate = SignatureVerdict::signature;
    // Holds one entry for each held call, in call order, and keeps it after the answer. Calls
    // answered at once add none, so an index here matches the call number only if holding was on
    // from the start.
    std::vector<std::shared_ptr<Subject<SignatureVerdict>>> pending;
    int calls = 0;

    QCoro::Task<SignatureVerdict> verify(QByteArray, std::optional<QString>) override
    {
        ++calls;
        if (!holding)
            co_return immediate;
        auto answer = std::make_shared<Subject<SignatureVerdict>>();
        pending.push_back(answer);
        const Stream<SignatureVerdict> stream = *answer;
        // The subject is already in `pending` when the coroutine suspends here, so the test can
        // find and answer it.
        co_return co_await first(stream);
    }
    // Throws std::out_of_range if that call was not held. Draining afterwards lets the waiting
    // code continue, so the test can check the outcome right away.
    void answer(std::size_t call, SignatureVerdict verdict)
    {
        pending.at(call)->add(verdict);
        lumrik::test::drainEvents();
    }
};

class FakeFeeAgreementPdf final : public FeeAgreementPdfService {
public:
    std::vector<SignedFeeAgreement> filed;
    bool failing = false;

    QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedFeeAgreement agreement) override
    {
        // Recorded before the failure check, so `filed` counts attempts, failed ones included.
        filed.push_back(agreement);
        if (failing)
            throw StateError(u"Drucker kaputt"_s);
        co_return u"documents/honorarvereinbarung.pdf"_s;
    }
    QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedFeeAgreement) override { co_return std::nullopt; }
};

class FakePracticeDocumentPdf final : public PracticeDocumentPdfService {
public:
    std::vector<SignedPracticeDocument> filed;
    // Looked up on each call, so one document of a batch can fail while the others are filed, and
    // erasing the kind lets a retry succeed.
    std::set<QString> failingKinds;

    QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedPracticeDocument document) override
    {
        filed.push_back(document);
        if (failingKinds.count(document.kind))
            throw StateError(u"Schrift fehlt"_s);
        co_return u"documents/"_s + document.kind + u".pdf"_s;
    }
    QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedPracticeDocument) override { co_return std::nullopt; }
};

inline QByteArray signaturePng()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    // A QImage made from a size starts with uninitialised pixels, so without the fill the bytes
    // would differ from run to run.
    image.fill(Qt::transparent);
    image.setPixelColor(5, 5, QColor(0, 0, 0, 221));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The id is a parameter and therefore copied into the coroutine frame. A coroutine lambda would
// keep it in its closure, which may be gone when the task resumes.
inline QCoro::Task<qint64> idAnswer(qint64 id)
{
    co_return id;
}

struct DocumentsWorld : sync_test::SyncWorld {
    static constexpr qint64 kPrescriptionId = 77;

    qint64 patientId = 0;
    // Also feeds the version in seedCurrentSignature(). After changing it, a test has to add it to
    // `offices` again for the view model to see the change.
    Office office;
    BehaviorSubject<std::vector<OfficeDocument>> documents{std::vector<OfficeDocument>()};
    BehaviorSubject<std::vector<Treatment>> treatments{std::vector<Treatment>()};
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>()};
    BehaviorSubject<std::optional<PatientWithDetails>> patient;
    BehaviorSubject<std::optional<Office>> offices;
    std::shared_ptr<FakeVerifier> verifier = std::make_shared<FakeVerifier>();
    std::shared_ptr<FakeFeeAgreementPdf> feePdf = std::make_shared<FakeFeeAgreementPdf>();
    std::shared_ptr<FakePracticeDocumentPdf> documentPdf = std::make_shared<FakePracticeDocumentPdf>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // The questionnaire-mode count, as the app lock keeps it.
    int questionnaireMode = 0;

    DocumentsWorld()
    {
        const Row row = seed(u"patient"_s, Row{{"office_id", officeA}, {"first_name", "Erika"}, {"last_name", "Muster"}})[0];
        patientId = row["id"].get<qint64>();
        office.id = officeA;
        office.name = u"Praxis A"_s;
        offices.add(office);
    }

    Patient patientRow(const QString& insuranceType) const
    {
        Patient p;
        p.id = patientId;
        p.officeId = officeA;
        p.firstName = u"Erika"_s;
        p.lastName = u"Muster"_s;
        p.insuranceType = insuranceType;
        return p;
    }

    // A prescription of the patient with 6 × "KG" at 41,90 € (imported when asked).
    static PrescriptionWithDetails prescription(bool imported = false, bool withTreatments = true)
    {
        PrescriptionWithDetails p;
        p.prescription.id = kPrescriptionId;
        p.prescription.imported = imported;
        if (withTreatments) {
            Treatment kg;
            kg.id = 5;
            kg.name = u"KG"_s;
            kg.priceCents = 4190;
            p.treatments = {kg};
            // Maps treatment id to count: id 5 six times, which makes 6 × 4190 = 25140 cents.
            p.treatmentCounts = {{5, 6}};
        }
        return p;
    }

    std::shared_ptr<PatientDocumentsViewModel> make(const QString& insuranceType = u"law"_s,
                                                    std::optional<qint64> prescriptionId = std::nullopt)
    {
        // Published before the view model exists, so the insurance type is there when it
        // subscribes. A second make() changes the same subject for an earlier view model too.
        patient.add(PatientWithDetails{patientRow(insuranceType), std::nullopt, std::nullopt});
        PatientDocumentsViewModel::Dependencies d;
        d.patientId = patientId;
        d.insuranceType = insuranceType;
        d.prescriptionId = prescriptionId;
        d.documents = documents;
        d.signatures = database.db->patientSignatureDao().observeByPatient(patientId);
        d.treatments = treatments;
        d.prescriptions = [this] { return Stream<std::vector<PrescriptionWithDetails>>(prescriptions); };
        d.patient = patient;
        d.office = offices;
        const qint64 officeId = officeA;
        d.officeId = [officeId] { return idAnswer(officeId); };
        d.client = client;
        d.entities = sync_test::unowned(entities);
        d.signatureDao = sync_test::unowned(database.db->patientSignatureDao());
        d.feeAgreementPdf = feePdf;
        d.practiceDocumentPdf = documentPdf;
        d.verifier = verifier;
        d.setQuestionnaireMode = [this](bool active) { questionnaireMode += active ? 1 : -1; };
        d.toasts = toasts;
        d.clock = sync_test::unowned<Clock>(clock);
        auto vm = std::make_shared<PatientDocumentsViewModel>(std::move(d));
        lumrik::test::drainEvents();
        return vm;
    }

    // A signed row of a practice document in its current version, signed an hour ago.
    void seedCurrentSignature(const QString& kind)
    {
        // The version is derived from an empty document list and the world's office, whatever the
        // `documents` subject holds.
        seedSignature(kind, practiceDocumentVersionFor(kind, QList<OfficeDocument>(), office));
    }
    // Takes any version, so a test can also seed a signature for an outdated text.
    void seedSignature(const QString& kind, const QString& version)
    {
        const DateTime at = DateTime::now(clock).add(std::chrono::hours(-1));
        PatientSignature row;
        row.officeId = officeA;
        row.patientId = patientId;
        row.documentType = kind;
        row.documentVersion = version;
        row.signedAt = at;
        row.createdAt = at;
        run(entities.addAll<PatientSignature>({row}));
        lumrik::test::drainEvents();
    }

    // Upload requests to bucket "signatures", oldest first.
    std::vector<Row> uploads() const
    {
        std::vector<Row> found;
        for (const LoggedRequest& request : controls.requests()) {
            if (request.kind == RequestKind::Storage && request.target == u"signatures"_s && request.operation == u"upload"_s)
                found.push_back(request.params);
        }
        return found;
    }
    std::vector<Row> signatureRows() { return rowsOf(u"patient_signature"_s); }

    // Read to the end, a place, a signature the check accepted.
    void readPlaceAndSign(PatientDocumentsViewModel& vm, const QString& place = u"Berlin"_s)
    {
        vm.setDocumentsRead(true);
        vm.setPlace(place);
        vm.sign(signaturePng());
        // With `holding` set, the check is still open when this returns and the test has to call
        // answer() itself.
        lumrik::test::drainEvents();
    }
};

} // namespace documents_test
