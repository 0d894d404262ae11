/*
 * Gathers documents, signatures, treatments, prescription, patient and office from streams and
 * derives from them which pages still need a signature. Drawing a signature starts a check, whose
 * answer counts only while its counter is the newest, and continueBlock() turns the state into the
 * first reason to wait. Saving uploads the image, files the PDFs and writes the rows, in that
 * order; the results of the first two steps are kept until the rows are written, so a retry can
 * reuse them.
 */
#include "app/ui/office/screens/shared/patient_documents_view_model.h"

#include <exception>

#include <QMap>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString PatientDocumentsViewModel::kBucket = u"signatures"_s;

namespace {

// The handler only logs. When the office, treatments or prescription stream fails before its first
// value, the matching loaded flag stays false and so does allDocsAlreadySigned().
std::function<void(std::exception_ptr)> logLoadError(const QString& what)
{
    return [what](std::exception_ptr error) {
        devLog(u"❌ "_s + what + u" konnte nicht geladen werden: "_s + describeError(error));
    };
}

} // namespace

ConsentStatus PatientDocumentsViewModel::consentStatusFor(const QString& documentType, const std::optional<Office>& office,
                                                          const QList<OfficeDocument>& documents,
                                                          const std::vector<PatientSignature>& signatures)
{
    // The current version is worked out from the documents and the office passed in, so a change
    // to either can turn a signed document into an outdated one.
    return currentConsentFor(documentType, practiceDocumentVersionFor(documentType, documents, office), signatures);
}

int PatientDocumentsViewModel::pendingConsentCount(const std::optional<Office>& office,
                                                   const QList<OfficeDocument>& documents,
                                                   const std::vector<PatientSignature>& signatures)
{
    int pending = 0;
    // The fee agreement is left out because it depends on a prescription, which is not passed in
    // here. One document signed and the other outdated gives 1.
    for (const QString& kind : {SignatureDocumentTypes::datenschutz, SignatureDocumentTypes::einwilligung}) {
        if (consentStatusFor(kind, office, documents, signatures) != ConsentStatus::signedDocument)
            ++pending;
    }
    return pending;
}

QString PatientDocumentsViewModel::pageTitle(const QString& kind)
{
    if (kind == SignatureDocumentTypes::datenschutz)
        return u"Datenschutzerklärung"_s;
    if (kind == SignatureDocumentTypes::einwilligung)
        return u"Einwilligungserklärung"_s;
    // Every kind not matched above gets the fee agreement title, so a new kind needs its own
    // branch before this line.
    return u"Honorarvereinbarung"_s;
}

// The base reads the toasts before the parameter is moved from. mode_ and isStatutory_ read the
// member dependencies_, not the parameter, so dependencies_ must stay declared before them.
PatientDocumentsViewModel::PatientDocumentsViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<PatientDocumentsState>(PatientDocumentsState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)), mode_(dependencies_.setQuestionnaireMode),
      isStatutory_(isStatutoryInsurance(dependencies_.insuranceType))
{
    listenTo(
        dependencies_.documents,
        [this](const std::vector<OfficeDocument>& documents) {
            // State equality compares the revision and not the lists, so without the increment a
            // state with new documents would equal the old one.
            update([&](PatientDocumentsState& s) { s.documents = QList<OfficeDocument>(documents.begin(), documents.end()); ++s.revision; });
        },
        logLoadError(u"Praxisdokumente"_s));
    listenTo(
        dependencies_.signatures,
        [this](const std::vector<PatientSignature>& signatures) {
            update([&](PatientDocumentsState& s) { s.existingSignatures = signatures; ++s.revision; });
        },
        logLoadError(u"Unterschriften"_s));
    listenTo(
        dependencies_.treatments,
        [this](const std::vector<Treatment>& treatments) {
            treatments_ = treatments;
            // Set for an empty price list too, which tells "no treatments" apart from "not loaded
            // yet".
            treatmentsLoaded_ = true;
            dataChanged();
        },
        logLoadError(u"Preisliste"_s));
    // With no prescription to look up there is nothing to wait for. Leaving the flag false here
    // would keep allDocsAlreadySigned() at false for good.
    if (!dependencies_.prescriptionId || isStatutory_ || !dependencies_.prescriptions) {
        prescriptionLoaded_ = true;
    } else {
        listenTo(
            dependencies_.prescriptions(),
            [this](const std::vector<PrescriptionWithDetails>& prescriptions) {
                // Cleared before the search, so a prescription that has dropped out of the list is
                // not kept from an earlier value. The loaded flag is set below even when nothing
                // matches.
                selectedPrescription_.reset();
                for (const PrescriptionWithDetails& entry : prescriptions) {
                    if (entry.prescription.id == dependencies_.prescriptionId) {
                        selectedPrescription_ = entry;
                        break;
                    }
                }
                prescriptionLoaded_ = true;
                dataChanged();
            },
            logLoadError(u"Rezept"_s));
    }
    listenTo(
        dependencies_.patient,
        [this](const std::optional<PatientWithDetails>& patient) {
            patient_ = patient;
            dataChanged();
        },
        logLoadError(u"Patient"_s));
    listenTo(
        dependencies_.office,
        [this](const std::optional<Office>& office) {
            office_ = office;
            officeLoaded_ = true;
            dataChanged();
        },
        logLoadError(u"Praxis"_s));
}

PatientDocumentsViewModel::~PatientDocumentsViewModel() = default;

// Serves the data held in members such as office_ and treatments_, which the state does not
// contain; the higher revision is what makes the state differ.
void PatientDocumentsViewModel::dataChanged()
{
    update([](PatientDocumentsState& s) { ++s.revision; });
}

QList<FeeAgreementRow> PatientDocumentsViewModel::feeAgreementRows() const
{
    // Computed afresh on each call, so the rows follow the latest prescription and price list.
    return feeAgreementRowsFor(selectedPrescription_, QList<Treatment>(treatments_.begin(), treatments_.end()));
}

std::optional<QString> PatientDocumentsViewModel::currentFeeAgreementVersion() const
{
    // A statutory patient has no fee agreement, even when a prescription id was passed in.
    if (!dependencies_.prescriptionId || isStatutory_)
        return std::nullopt;
    // None without rows: an imported prescription has nothing to agree on.
    return feeAgreementVersion(*dependencies_.prescriptionId, feeAgreementRows());
}

QString PatientDocumentsViewModel::resolvedTextFor(const QString& kind) const
{
    return resolvedPracticeDocumentText(kind, state().documents, office_);
}

QList<DocumentPage> PatientDocumentsViewModel::pages() const
{
    // Holds two pages, or three when there is a fee agreement version, which then comes last.
    QList<DocumentPage> result;
    for (const QString& kind : {SignatureDocumentTypes::datenschutz, SignatureDocumentTypes::einwilligung})
        result.push_back({pageTitle(kind), kind, practiceDocumentVersionFor(kind, state().documents, office_)});
    if (const std::optional<QString> version = currentFeeAgreementVersion())
        result.push_back({pageTitle(SignatureDocumentTypes::honorarvereinbarung), SignatureDocumentTypes::honorarvereinbarung,
                          *version});
    return result;
}

QList<DocumentPage> PatientDocumentsViewModel::pagesToSign() const
{
    // Outdated counts like unsigned: with the privacy statement signed, the consent outdated and
    // no fee agreement, only the consent page is returned.
    QList<DocumentPage> result;
    for (const DocumentPage& page : pages()) {
        if (currentConsentFor(page.kind, page.version, state().existingSignatures) != ConsentStatus::signedDocument)
            result.push_back(page);
    }
    return result;
}

bool PatientDocumentsViewModel::allDocsAlreadySigned() const
{
    // Before these values arrive, the fee agreement may be missing from pages() or the versions
    // may rest on incomplete data, so an empty list would prove nothing. The signatures need no
    // flag: while they are missing, the practice documents count as unsigned.
    if (!officeLoaded_ || !treatmentsLoaded_ || !prescriptionLoaded_)
        return false;
    return pagesToSign().isEmpty();
}

bool PatientDocumentsViewModel::isSigned() const
{
    // One signature covers all pages, so only entry 0 is looked at. A missing entry, as in a fresh
    // state, means not signed.
    const auto found = state().signedDocuments.find(0);
    return found != state().signedDocuments.end() && found->second;
}

bool PatientDocumentsViewModel::isSignatureRejected() const
{
    const std::optional<SignatureVerdict>& verdict = state().signatureVerdict;
    // Having no verdict yet, or the verdict unknown, is not a rejection; only a scribble or an
    // empty pad is.
    return verdict == SignatureVerdict::scribble || verdict == SignatureVerdict::empty;
}

bool PatientDocumentsViewModel::canContinue() const
{
    return !continueBlock().has_value();
}

std::optional<DocumentsBlock> PatientDocumentsViewModel::continueBlock() const
{
    // The order decides what the patient is told first: documents read, a place of blanks only and
    // no signature gives noPlace, not notSigned.
    if (!state().documentsRead)
        return DocumentsBlock::notRead;
    if (state().place.trimmed().isEmpty())
        return DocumentsBlock::noPlace;
    // Starting a check clears the verdict, so an earlier rejection does not hide the checking
    // answer below.
    if (!isSigned() || isSignatureRejected())
        return DocumentsBlock::notSigned;
    if (state().isVerifyingSignature)
        return DocumentsBlock::checking;
    return std::nullopt;
}

SignatureFieldStatus PatientDocumentsViewModel::fieldStatus() const
{
    return signatureFieldStatusFor(state().isVerifyingSignature, state().signatureVerdict);
}

bool PatientDocumentsViewModel::takeAutoContinue()
{
    if (autoContinueScheduled_)
        return false;
    autoContinueScheduled_ = true;
    return true;
}

void PatientDocumentsViewModel::showSaveFailed()
{
    toastService().logError(dialogParent(), u"Unterschrift konnte nicht gespeichert werden. Bitte erneut versuchen."_s);
}

void PatientDocumentsViewModel::sign(QByteArray png)
{
    // The copy is what saveAll() uploads later, since png itself is moved into the check.
    lastSignatureImage_ = png;
    // Raised before the check starts, so an older check still running no longer matches. If
    // drawing 1 is pending when drawing 2 arrives, the counter is 2 and the answer for 1 is
    // dropped.
    const qint64 counter = ++verificationCounter_;
    update([](PatientDocumentsState& s) {
        s.signedDocuments = {{0, true}};
        s.currentIndex = 0;
        s.isVerifyingSignature = true;
        s.signatureVerdict.reset();
    });
    detach(check(std::move(png), counter));
}

QCoro::Task<void> PatientDocumentsViewModel::check(QByteArray png, qint64 counter)
{
    // Taken before waiting, because afterwards the view model may be gone and the token is then
    // the one thing to ask first. The local verifier pointer keeps the service alive for the same
    // span.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<SignatureVerificationService> verifier = dependencies_.verifier;
    // Stays unknown when there is no verifier; that is no rejection, so the patient can still go
    // on.
    SignatureVerdict verdict = SignatureVerdict::unknown;
    if (verifier) {
        QCoro::Task<SignatureVerdict> checking = verifier->verify(std::move(png));
        verdict = co_await checking;
    }
    // A newer signature or a cleared pad makes this answer stale.
    if (!alive || isDisposed() || counter != verificationCounter_)
        co_return;
    update([verdict](PatientDocumentsState& s) {
        s.signatureVerdict = verdict;
        s.isVerifyingSignature = false;
    });
}

void PatientDocumentsViewModel::clearSignature()
{
    lastSignatureImage_.reset();
    // Makes the answer of a running check stale, so it cannot put a verdict on the emptied pad.
    ++verificationCounter_;
    update([](PatientDocumentsState& s) {
        s.signedDocuments = {{0, false}};
        s.currentIndex = 0;
        s.isVerifyingSignature = false;
        s.signatureVerdict.reset();
    });
}

void PatientDocumentsViewModel::setPlace(const QString& place)
{
    // The place is stored as typed; continueBlock() trims it only to test whether it is blank.
    if (state().place == place)
        return;
    update([&](PatientDocumentsState& s) { s.place = place; });
}

void PatientDocumentsViewModel::setDocumentsRead(bool read)
{
    if (state().documentsRead == read)
        return;
    update([&](PatientDocumentsState& s) { s.documentsRead = read; });
}

// Gives true when nothing is left to sign or the rows were written, and false without an image,
// after an error or when the view model went away meanwhile.
QCoro::Task<bool> PatientDocumentsViewModel::saveAll()
{
    if (allDocsAlreadySigned())
        co_return true;
    if (!lastSignatureImage_)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    // Pages and image are fixed before the first wait, so a signature drawn or data arriving
    // during the save does not change which pages and image are saved.
    const QList<DocumentPage> pages = pagesToSign();
    const QByteArray image = *lastSignatureImage_;
    const QString place = state().place;
    // The copy holds the shared services, so they stay usable even if the view model is destroyed
    // during a wait.
    const Dependencies deps = dependencies_;
    update([](PatientDocumentsState& s) { s.isSaving = true; });
    try {
        QCoro::Task<qint64> reading = deps.officeId();
        const qint64 officeId = co_await reading;
        if (!alive)
            co_return false;
        // One time serves the file name, the PDFs and the rows, so they agree with each other.
        const DateTime now = DateTime::now(deps.clock ? *deps.clock : Clock::system());
        // A retry of the same signature, place and pages writes only the rows: the image and the PDFs of
        // the failed attempt are already stored.
        const bool reuse = storedAttempt_ && storedAttempt_->image == image && storedAttempt_->place == place
                           && storedAttempt_->pages == pages;
        if (!reuse) {
            // Place and pages count as well as the image because the PDFs are made from them:
            // after correcting the place, new PDFs have to be filed.
            storedAttempt_.reset();
            // Office 3, patient 12 and a time of 1700000000000 ms give
            // "3/12/signature_1700000000000.png".
            const QString path = QString::number(officeId) + u'/' + QString::number(deps.patientId) + u"/signature_"_s
                                 + QString::number(now.millisecondsSinceEpoch()) + u".png"_s;
            UploadOptions options;
            options.contentType = u"image/png"_s;
            options.cacheControl = u"3600"_s;
            // A file that already exists at this path is not to be replaced.
            options.upsert = false;
            QCoro::Task<void> uploading = deps.client->upload(kBucket, path, bytesForUpload(kBucket, path, image), options);
            co_await uploading;
            if (!alive)
                co_return false;
            QCoro::Task<std::map<QString, QString>> archiving = archivePdfs(pages, image, now);
            std::map<QString, QString> pdfPaths = co_await archiving;
            if (!alive)
                co_return false;
            // Set only after the upload and the PDFs are done. If writing the rows fails
            // afterwards, the next try starts from here; if the upload throws, nothing is
            // remembered and the next try begins anew.
            storedAttempt_ = StoredAttempt{image, place, pages, path, std::move(pdfPaths)};
        }
        const StoredAttempt attempt = *storedAttempt_;
        std::vector<PatientSignature> rows;
        for (const DocumentPage& page : pages) {
            PatientSignature row;
            row.officeId = officeId;
            row.patientId = deps.patientId;
            row.documentType = page.kind;
            row.documentVersion = page.version;
            row.storagePath = attempt.storagePath;
            // A page whose PDF could not be filed still gets its row, just without a PDF path, so
            // the signature itself is not lost.
            if (const auto pdf = attempt.pdfPaths.find(page.kind); pdf != attempt.pdfPaths.end())
                row.documentPdfPath = pdf->second;
            rows.push_back(std::move(row));
        }
        QCoro::Task<std::vector<PatientSignature>> writing =
            writePatientSignatures(*deps.entities, *deps.signatureDao, std::move(rows), SignatureRowKind::documents, now);
        co_await writing;
        if (!alive)
            co_return false;
        // The rows are written, so nothing is left to retry with these files.
        storedAttempt_.reset();
        update([](PatientDocumentsState& s) { s.isSaving = false; });
        co_return true;
    } catch (...) {
        // The error ends here: callers see only false, and the toast is a separate call to
        // showSaveFailed().
        devLog(u"❌ saveAll failed: "_s + describeError(std::current_exception()));
    }
    // Reached only after an exception. Ends the saving state so that another try is possible,
    // unless the view model is gone.
    if (alive)
        update([](PatientDocumentsState& s) { s.isSaving = false; });
    co_return false;
}

QCoro::Task<std::map<QString, QString>> PatientDocumentsViewModel::archivePdfs(QList<DocumentPage> pages, QByteArray image,
                                                                               DateTime signedAt)
{
    // Maps a document kind to the path of its PDF. A kind that is skipped or fails is simply
    // absent, and the remaining pages are still tried. Without a loaded patient the map is empty.
    std::map<QString, QString> paths;
    if (!patient_)
        co_return paths;
    const LifeGuard::Token alive = lifeToken();
    // Everything the loop needs is copied before its first wait, because members must not be read
    // once the view model may be gone.
    const Patient patient = patient_->patient;
    const QString place = state().place;
    const std::optional<Office> office = office_;
    const std::optional<PrescriptionWithDetails> prescription = selectedPrescription_;
    const QList<FeeAgreementRow> rows = feeAgreementRows();
    const std::shared_ptr<FeeAgreementPdfService> feePdf = dependencies_.feeAgreementPdf;
    const std::shared_ptr<PracticeDocumentPdfService> documentPdf = dependencies_.practiceDocumentPdf;
    QMap<QString, QString> texts;
    // Resolved up front for the same reason: resolvedTextFor() reads the state and office_.
    for (const DocumentPage& page : pages)
        texts.insert(page.kind, resolvedTextFor(page.kind));
    for (const DocumentPage& page : pages) {
        try {
            std::optional<QString> path;
            if (page.kind == SignatureDocumentTypes::honorarvereinbarung) {
                // Goes on to the next page; the row of this one will then have no PDF path.
                if (!prescription)
                    continue;
                SignedFeeAgreement agreement{patient, place, *prescription, rows, image, signedAt};
                QCoro::Task<std::optional<QString>> filing = feePdf->archiveSignedPdf(std::move(agreement));
                path = co_await filing;
            } else {
                if (!office)
                    continue;
                SignedPracticeDocument document{practiceDocumentAppendixBlocks(page.kind), page.kind, *office, patient,
                                                place, texts.value(page.kind), image, signedAt};
                QCoro::Task<std::optional<QString>> filing = documentPdf->archiveSignedPdf(std::move(document));
                path = co_await filing;
            }
            if (path)
                paths[page.kind] = *path;
        } catch (...) {
            devLog(u"❌ "_s + page.title + u" konnte nicht abgelegt werden: "_s + describeError(std::current_exception()));
        }
        // Stops filing further pages once the view model is gone; saveAll() makes the same test on
        // return and writes no rows.
        if (!alive)
            co_return paths;
    }
    co_return paths;
}
