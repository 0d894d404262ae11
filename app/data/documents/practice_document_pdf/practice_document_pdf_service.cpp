/*
 * Builds the PDF of a signed practice document and hands it over for filing under the patient.
 * archiveSignedPdf drives the whole path: it awaits buildSignedPdf, which fetches the logo and
 * lets the renderer lay out the page, and then awaits the filing. buildSignedPdf can also be
 * called alone, for the bytes without any filing.
 */
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/documents/pdf_shared/signed_document_filing.h"

PracticeDocumentPdfServiceImpl::PracticeDocumentPdfServiceImpl(std::shared_ptr<BackendClient> client,
                                                               std::shared_ptr<PatientImageService> images)
    : client_(std::move(client)), images_(std::move(images))
{
}

QCoro::Task<std::optional<QString>> PracticeDocumentPdfServiceImpl::archiveSignedPdf(SignedPracticeDocument document)
{
    if (!document.patient.id)
        co_return std::nullopt;
    // The id and the title are read before the document is moved into buildSignedPdf; afterwards
    // its fields may be empty.
    const qint64 patientId = *document.patient.id;
    QString title = practiceDocumentPdfTitle(document.kind, document.signedAt);
    QCoro::Task<std::optional<QByteArray>> building = buildSignedPdf(std::move(document));
    std::optional<QByteArray> pdf = co_await building;
    QCoro::Task<std::optional<QString>> filing = fileSignedDocumentPdf(*images_, std::move(pdf), patientId, std::move(title));
    co_return co_await filing;
}

QCoro::Task<std::optional<QByteArray>> PracticeDocumentPdfServiceImpl::buildSignedPdf(SignedPracticeDocument document)
{
    QCoro::Task<std::optional<QByteArray>> downloading = downloadOfficeLogoBytes(client_, document.office.invoiceLogoUrl);
    std::optional<QByteArray> logo = co_await downloading;
    // value() gives an empty string for a line the list does not have, so a short address needs no
    // length check.
    const QStringList lines = BrandedDocumentPdf::patientLines(document.patient);
    co_return renderer_.buildPdf(PracticeDocumentPdfData{
        .kind = document.kind,
        .office = document.office,
        .logoBytes = std::move(logo),
        .patientName = lines.value(0),
        .patientStreet = lines.value(1),
        .patientCity = lines.value(2),
        .text = document.text,
        .appendixBlocks = document.appendixBlocks,
        .place = document.place,
        .signedAt = document.signedAt,
        .signature = document.signature,
    });
}
