/*
 * Prints or saves the stored PDF of an invoice and reports the outcome as a toast. Both coroutines
 * await the PDF service, then turn a missing document into a warning and any other exception into
 * a logged error, so a failure ends here and does not reach the awaiting caller.
 */
#include "app/ui/office/screens/invoice/invoice_pdf_hand_out.h"

#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/main/dialog_parent.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Asked at the moment a toast is shown, not before the wait, because the user may have moved to
// another window meanwhile.
QWidget* whereTheUserIs()
{
    return DialogParent::global().current();
}

} // namespace

// The services are taken by value, so the coroutine holds a share in them while it is suspended.
QCoro::Task<void> printInvoicePdfWhereTheUserIs(std::shared_ptr<InvoicePdfService> pdfs,
                                                std::shared_ptr<ToastService> toasts, qint64 invoiceId)
{
    const QString failure = u"Rechnung konnte nicht gedruckt werden."_s;
    try {
        const bool printed = co_await pdfs->printPdfForInvoiceId(invoiceId);
        if (!printed)
            toasts->logError(whereTheUserIs(), failure + u" Das gespeicherte Dokument ist kein PDF."_s);
    } catch (const NoStoredInvoicePdf& none) {
        toasts->logWarning(whereTheUserIs(), none.message());
    } catch (...) {
        // The current exception exists only inside the handler, so its text is fetched here.
        const QString reason = describeError(std::current_exception());
        devLog(u"❌ printInvoicePdf failed: "_s + reason);
        toasts->logError(whereTheUserIs(), failure + u' ' + reason);
    }
}

// Success gets a message here, whereas printing stays silent.
QCoro::Task<void> saveInvoicePdfWhereTheUserIs(std::shared_ptr<InvoicePdfService> pdfs,
                                               std::shared_ptr<ToastService> toasts, qint64 invoiceId)
{
    try {
        const bool saved = co_await pdfs->savePdfForInvoiceId(invoiceId);
        // Not saved: the user cancelled the dialog, which needs no word.
        if (saved)
            toasts->logInfo(whereTheUserIs(), u"PDF wurde gespeichert."_s);
    } catch (const NoStoredInvoicePdf& none) {
        toasts->logWarning(whereTheUserIs(), none.message());
    } catch (...) {
        const QString reason = describeError(std::current_exception());
        devLog(u"❌ saveInvoicePdf failed: "_s + reason);
        toasts->logError(whereTheUserIs(), u"PDF konnte nicht gespeichert werden: "_s + reason);
    }
}
