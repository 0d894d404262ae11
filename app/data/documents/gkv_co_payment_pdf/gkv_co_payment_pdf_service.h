#pragma once

// Prints the statutory co-payment documents of a prescription (the written request, the form for a failed
// collection, the receipt) and files each among the patient's documents.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_renderer.h"
#include "app/data/documents/pdf_shared/printed_document_archive.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "platform/time/clock.h"

class BackendClient;
class OfficeService;

class GkvCoPaymentPdfService {
public:
    virtual ~GkvCoPaymentPdfService() = default;

    // Each: false without a practice row (nothing printed or filed); true once printed. Printing failures
    // reach the caller; a failed filing is logged and warned about.
    virtual QCoro::Task<bool> printReminder(qint64 amountCents, Patient patient, Prescription prescription,
                                            DateTime requestDate) = 0;
    virtual QCoro::Task<bool> printFailedCollectionForm(qint64 amountCents, Patient patient, Prescription prescription) = 0;
    virtual QCoro::Task<bool> printReceipt(qint64 amountCents, DateTime collectionDate, Patient patient,
                                           Prescription prescription, QString receiptNumber) = 0;
};

class GkvCoPaymentPdfServiceImpl final : public GkvCoPaymentPdfService {
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<BackendClient> client;
        PrintedDocumentArchive::Dependencies archive;
        // The salutation in use: the informal or the formal text.
        std::function<QString(const QString& informal, const QString& formal)> pickSalutation;
    };

    explicit GkvCoPaymentPdfServiceImpl(Dependencies dependencies, const Clock& clock = Clock::system());
    ~GkvCoPaymentPdfServiceImpl() override;

    QCoro::Task<bool> printReminder(qint64 amountCents, Patient patient, Prescription prescription,
                                    DateTime requestDate) override;
    QCoro::Task<bool> printFailedCollectionForm(qint64 amountCents, Patient patient, Prescription prescription) override;
    QCoro::Task<bool> printReceipt(qint64 amountCents, DateTime collectionDate, Patient patient, Prescription prescription,
                                   QString receiptNumber) override;

    struct DataRequest {
        qint64 amountCents = 0;
        DateTime date;
        std::vector<GkvCoPaymentAttempt> attempts;
        std::optional<QString> insurerName;
        std::optional<DateTime> paymentDeadline;
        std::optional<QString> receiptNumber;
    };
    // The document's input; none without a practice row.
    QCoro::Task<std::optional<GkvCoPaymentPdfData>> buildData(DataRequest request, Patient patient,
                                                               Prescription prescription);

private:
    std::shared_ptr<OfficeService> office_;
    std::shared_ptr<BackendClient> client_;
    PrintedDocumentArchive archive_;
    std::function<QString(const QString&, const QString&)> pickSalutation_;
    const Clock& clock_;
    GkvCoPaymentPdfRenderer renderer_;
};
