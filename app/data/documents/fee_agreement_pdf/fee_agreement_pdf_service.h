#pragma once

// Files a signed fee agreement among the patient's documents: the current practice row and its logo, the
// prescription's date, diagnosis and insurance, the agreed rows, rendered on the letterhead and stored by
// the patient-document store as "Honorarvereinbarung vom 05.03.2026".

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_renderer.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription_with_details.h"

class BackendClient;
class OfficeService;
class PatientImageService;

struct SignedFeeAgreement {
    Patient patient;
    QString place;
    PrescriptionWithDetails prescription;
    // As the patient saw them (buildFeeAgreementRows of the same prescription and catalogue).
    QList<FeeAgreementRow> rows;
    // PNG.
    QByteArray signature;
    DateTime signedAt;
};

class FeeAgreementPdfService {
public:
    virtual ~FeeAgreementPdfService() = default;

    // The stored path of the filed PDF; none for a patient without id, without rows or practice row, or
    // when filing failed.
    virtual QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedFeeAgreement agreement) = 0;
    // None without rows or without a practice row.
    virtual QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedFeeAgreement agreement) = 0;
};

class FeeAgreementPdfServiceImpl final : public FeeAgreementPdfService {
public:
    FeeAgreementPdfServiceImpl(std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
                               std::shared_ptr<PatientImageService> images);

    QCoro::Task<std::optional<QString>> archiveSignedPdf(SignedFeeAgreement agreement) override;
    QCoro::Task<std::optional<QByteArray>> buildSignedPdf(SignedFeeAgreement agreement) override;

private:
    std::shared_ptr<OfficeService> office_;
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<PatientImageService> images_;
    FeeAgreementPdfRenderer renderer_;
};
