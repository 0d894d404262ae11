/*
 * Stands in for the co-payment and invoice PDF services, so no test prints or writes a file. Each
 * call that matters is recorded first and answered afterwards, which leaves a trace even of a call
 * that fails or is still held open. Tests set the answer beforehand and compare the recorded calls
 * later.
 */
#pragma once

// Document services for the prescription record that record what they are handed and answer as the test
// says: printed, not printed, or an exception. `released` false holds a call open.

#include <memory>
#include <vector>

#include <QCoro/QCoroTimer>

#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "platform/errors/errors.h"

namespace prescription_test {

using namespace Qt::StringLiterals;

// no stands for an attempt that ended without a result, such as a cancelled dialog, and is
// answered with false; fails makes the call throw instead.
enum class PrintAnswer { yes, no, fails };

// Looks at the flag every 2 ms, so the event loop must keep running for the release to be noticed.
// The shared pointer is taken by value and keeps the flag alive in the coroutine's frame.
inline QCoro::Task<void> waitUntilReleased(std::shared_ptr<bool> released)
{
    while (!*released)
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

struct FakeCoPaymentPdfs final : GkvCoPaymentPdfService {
    // One shape for all three documents: a reminder has no receipt number, and a failed-collection
    // form has neither a number nor a date.
    struct Call {
        QString kind;
        qint64 amountCents = 0;
        std::optional<DateTime> date;
        Prescription prescription;
        QString receiptNumber;
    };
    PrintAnswer answer = PrintAnswer::yes;
    std::vector<Call> calls;

    QCoro::Task<bool> printReminder(qint64 amountCents, Patient, Prescription prescription, DateTime requestDate) override
    {
        calls.push_back({u"reminder"_s, amountCents, requestDate, std::move(prescription), QString()});
        co_return respond();
    }
    QCoro::Task<bool> printFailedCollectionForm(qint64 amountCents, Patient, Prescription prescription) override
    {
        calls.push_back({u"failed"_s, amountCents, std::nullopt, std::move(prescription), QString()});
        co_return respond();
    }
    QCoro::Task<bool> printReceipt(qint64 amountCents, DateTime collectionDate, Patient, Prescription prescription,
                                   QString receiptNumber) override
    {
        calls.push_back({u"receipt"_s, amountCents, collectionDate, std::move(prescription), receiptNumber});
        co_return respond();
    }

private:
    // Called inside the coroutines, so its exception surfaces where the task is awaited and not at
    // the call.
    bool respond() const
    {
        if (answer == PrintAnswer::fails)
            throw StateError(u"Drucker weg"_s);
        return answer == PrintAnswer::yes;
    }
};

struct FakeInvoicePdfs final : InvoicePdfService {
    bool stored = true;
    PrintAnswer saveAnswer = PrintAnswer::yes;
    std::vector<qint64> lookedUp;
    std::vector<qint64> saved;
    // True from the start, so calls pass straight through unless a test holds them.
    std::shared_ptr<bool> released = std::make_shared<bool>(true);

    QCoro::Task<bool> hasStoredDocument(qint64 invoiceId) override
    {
        lookedUp.push_back(invoiceId);
        co_await waitUntilReleased(released);
        co_return stored;
    }
    QCoro::Task<bool> savePdfForInvoiceId(qint64 invoiceId) override
    {
        // Noted before the wait, so a test can tell that a held call has begun.
        saved.push_back(invoiceId);
        co_await waitUntilReleased(released);
        if (saveAnswer == PrintAnswer::fails)
            throw StateError(u"Datei nicht schreibbar"_s);
        co_return saveAnswer == PrintAnswer::yes;
    }
    // The remaining documents play no part here and answer with nothing.
    QCoro::Task<std::optional<InvoicePdfDocument>> buildDocumentForInvoiceId(qint64, bool) override { co_return std::nullopt; }
    QCoro::Task<bool> printPdfForInvoiceId(qint64) override { co_return false; }
    QCoro::Task<std::optional<InvoicePdfDocument>> createAndStoreDocumentForInvoiceId(qint64) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPaymentReminderForInvoiceId(qint64) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildDunningNoticeForInvoiceId(qint64) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPartialPaymentForInvoiceId(qint64, qint64) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildBirthdayLetterForPatientId(qint64) override
    {
        co_return std::nullopt;
    }
};

} // namespace prescription_test
