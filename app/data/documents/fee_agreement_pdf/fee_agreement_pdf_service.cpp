/*
 * Turns a signed agreement into PDF bytes and hands them to the patient's document store.
 * archiveSignedPdf runs buildSignedPdf first and then the filing helper; buildSignedPdf can also
 * be used alone for the bytes. It loads the practice row before the logo, because the logo's URL
 * comes from that row, and then maps patient, prescription and agreement onto the renderer's data.
 * Missing input ends the work with nullopt.
 */
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/documents/pdf_shared/signed_document_filing.h"
#include "app/data/services/office/office_service.h"

FeeAgreementPdfServiceImpl::FeeAgreementPdfServiceImpl(std::shared_ptr<OfficeService> office,
                                                       std::shared_ptr<BackendClient> client,
                                                       std::shared_ptr<PatientImageService> images)
    : office_(std::move(office)), client_(std::move(client)), images_(std::move(images))
{
}

QCoro::Task<std::optional<QString>> FeeAgreementPdfServiceImpl::archiveSignedPdf(SignedFeeAgreement agreement)
{
    if (!agreement.patient.id)
        co_return std::nullopt;
    // Id and title have to be taken before the agreement is moved into buildSignedPdf.
    const qint64 patientId = *agreement.patient.id;
    QString title = feeAgreementDocumentTitle(agreement.signedAt);
    QCoro::Task<std::optional<QByteArray>> building = buildSignedPdf(std::move(agreement));
    std::optional<QByteArray> pdf = co_await building;
    // `pdf` may be nullopt here and goes on unchecked, so the filing helper has to cope with that.
    QCoro::Task<std::optional<QString>> filing = fileSignedDocumentPdf(*images_, std::move(pdf), patientId, std::move(title));
    co_return co_await filing;
}

QCoro::Task<std::optional<QByteArray>> FeeAgreementPdfServiceImpl::buildSignedPdf(SignedFeeAgreement agreement)
{
    // Checked before the practice row is asked for.
    if (agreement.rows.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<Office>> reading = office_->getOffice();
    const std::optional<Office> office = co_await reading;
    if (!office)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> downloading = downloadOfficeLogoBytes(client_, office->invoiceLogoUrl);
    std::optional<QByteArray> logo = co_await downloading;
    // value(i) below gives an empty string for a line the list doesn't hold, so a short list is no
    // error.
    const QStringList lines = BrandedDocumentPdf::patientLines(agreement.patient);
    const Prescription& prescription = agreement.prescription.prescription;
    std::optional<QString> diagnosis;
    if (prescription.diagnosis)
        diagnosis = prescription.diagnosis->trimmed();
    co_return renderer_.buildPdf(FeeAgreementPdfData{
        .office = *office,
        .logoBytes = std::move(logo),
        .patientName = lines.value(0),
        .patientStreet = lines.value(1),
        .patientCity = lines.value(2),
        .prescriptionDate = prescription.date,
        .diagnosis = diagnosis,
        .insuranceLabel = feeAgreementInsuranceLabel(prescription.insuredType),
        .rows = agreement.rows,
        .signature = agreement.signature,
        .signedAt = agreement.signedAt,
        .place = agreement.place,
    });
}
