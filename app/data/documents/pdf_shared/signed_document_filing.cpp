/*
 * Files a signed PDF through the patient-document store and passes on the path it was stored
 * under. Unlike the printed archive it catches nothing, so an exception from the store reaches the
 * caller, while an empty result means there was no PDF or nothing was stored.
 */
#include "app/data/documents/pdf_shared/signed_document_filing.h"

#include "app/data/services/media/patient_image_service.h"

QCoro::Task<std::optional<QString>> fileSignedDocumentPdf(PatientImageService& images, std::optional<QByteArray> pdf,
                                                          qint64 patientId, QString title)
{
    if (!pdf)
        co_return std::nullopt;
    QCoro::Task<std::optional<PatientImage>> filing =
        images.createDocument(*pdf, patientId, {.note = kAutoFiledDocumentNote, .title = std::move(title)});
    const std::optional<PatientImage> stored = co_await filing;
    if (!stored)
        co_return std::nullopt;
    co_return stored->imagePath;
}
