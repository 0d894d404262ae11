#pragma once

// Files a signed practice document among the patient's documents: the PDF built on the practice letterhead
// with its logo, flattened and stored encrypted by the patient-document store, titled "Einwilligungserklärung
// vom 05.03.2026" and noted as filed automatically.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/documents/practice_document_pdf/practice_document_pdf_renderer.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"

class BackendClient;
class PatientImageService;

struct SignedPracticeDocument {
    QList<DocumentBlock> appendixBlocks;
    QString kind;
    Office office;
    Patient patient;
    QString place;
    // As signed, the placeholders filled.
    QString text;
    // PNG.
    QByteArray signature;
    DateTime signedAt;
};

class PracticeDocumentPdfService {
public:
    virtual ~PracticeDocumentPdfService() = default;

    // The stored path of the filed PDF; none for a patient without id (nothing built) or when filing
    // failed. Font and layout failures reach the caller.
    virtual QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedPracticeDocument document) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedPracticeDocument document) = 0;
};

class PracticeDocumentPdfServiceImpl final : public PracticeDocumentPdfService {
public:
    PracticeDocumentPdfServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<PatientImageService> images);

    QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedPracticeDocument document) override;
    QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedPracticeDocument document) override;

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<PatientImageService> images_;
    PracticeDocumentPdfRenderer renderer_;
};
