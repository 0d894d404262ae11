#pragma once

// Every invoice-type PDF of the practice and the birthday letter. An issued invoice's PDF is rendered once
// and kept (InvoicePdfStorage); later requests hand out that copy, so changes to the practice or patient
// never reach a document the patient already has. Reminders, dunning and partial-payment notices and
// letters are rendered on every request and never kept.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/data/documents/invoice_pdf/invoice_pdf_data_loader.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_storage.h"
#include "platform/errors/errors.h"
#include "platform/time/clock.h"

class BackendClient;
class PdfOutput;

// The invoice has no stored PDF (an imported invoice keeps its own among the patient's documents); the
// message says so to the user.
class NoStoredInvoicePdf final : public StateError {
public:
    NoStoredInvoicePdf()
        : StateError(QStringLiteral("Zu dieser Rechnung ist kein PDF hinterlegt. Übernommene Rechnungen stehen bei den "
                                    "Dokumenten des Patienten."))
    {
    }
};

class InvoicePdfService {
public:
    virtual ~InvoicePdfService() = default;

    // The stored invoice PDF; for letter dispatch on the practice's own paper a fresh copy without
    // letterhead in the window layout (only while a stored copy exists). None when there is no stored copy.
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> buildDocumentForInvoiceId(qint64 invoiceId,
                                                                                     bool forLetterDispatch = false) = 0;
    // The print dialog with the stored copy (on own paper: the copy without letterhead); false when the copy
    // is no PDF. A missing copy is made first. Throws NoStoredInvoicePdf for an unknown invoice.
    virtual QCoro::Task<bool> printPdfForInvoiceId(qint64 invoiceId) = 0;
    // The save dialog "Rechnung speichern" with the stored copy (a missing one is made first); false when
    // cancelled. Throws NoStoredInvoicePdf for an unknown invoice, and when the file cannot be written.
    virtual QCoro::Task<bool> savePdfForInvoiceId(qint64 invoiceId) = 0;
    // The stored copy, or a new rendering that is stored (whatever the invoice's status) and returned.
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> createAndStoreDocumentForInvoiceId(qint64 invoiceId) = 0;
    virtual QCoro::Task<bool> hasStoredDocument(qint64 invoiceId) = 0;
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> buildPaymentReminderForInvoiceId(qint64 invoiceId) = 0;
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> buildDunningNoticeForInvoiceId(qint64 invoiceId) = 0;
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> buildPartialPaymentForInvoiceId(qint64 invoiceId,
                                                                                           qint64 paidCents) = 0;
    virtual QCoro::Task<std::optional<InvoicePdfDocument>> buildBirthdayLetterForPatientId(qint64 patientId) = 0;
};

// Missing rows give none or false; backend, rendering and upload errors reach the caller.
class InvoicePdfServiceImpl final : public InvoicePdfService {
public:
    InvoicePdfServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<PdfOutput> output,
                          const Clock& clock = Clock::system());

    QCoro::Task<std::optional<InvoicePdfDocument>> buildDocumentForInvoiceId(qint64 invoiceId,
                                                                             bool forLetterDispatch = false) override;
    QCoro::Task<bool> printPdfForInvoiceId(qint64 invoiceId) override;
    QCoro::Task<bool> savePdfForInvoiceId(qint64 invoiceId) override;
    QCoro::Task<std::optional<InvoicePdfDocument>> createAndStoreDocumentForInvoiceId(qint64 invoiceId) override;
    QCoro::Task<bool> hasStoredDocument(qint64 invoiceId) override;
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPaymentReminderForInvoiceId(qint64 invoiceId) override;
    QCoro::Task<std::optional<InvoicePdfDocument>> buildDunningNoticeForInvoiceId(qint64 invoiceId) override;
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPartialPaymentForInvoiceId(qint64 invoiceId,
                                                                                   qint64 paidCents) override;
    QCoro::Task<std::optional<InvoicePdfDocument>> buildBirthdayLetterForPatientId(qint64 patientId) override;

private:
    struct ResolveFlags {
        bool forLetterDispatch = false;
        bool forLocalPrint = false;
        bool mayRender = false;
        bool persistGenerated = false;
    };
    QCoro::Task<std::optional<InvoicePdfDocument>> resolve(qint64 invoiceId, ResolveFlags flags);
    // An issued invoice without its kept copy (the demo practice's, one issued before copies were kept) gets
    // one rendered from its data, kept from then on like any other.
    QCoro::Task<void> storeMissingCopy(qint64 invoiceId);
    QCoro::Task<std::optional<InvoicePdfDocument>> renderVariant(qint64 invoiceId, InvoiceDocumentType type,
                                                                 QString suffix, qint64 paidCents = 0);

    std::shared_ptr<PdfOutput> output_;
    InvoicePdfDataLoader loader_;
    InvoicePdfStorage storage_;
    InvoicePdfRenderer renderer_;
};
