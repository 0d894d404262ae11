/*
 * Finds the invoice a sent mail refers to and runs its download. The id is read from the mail's
 * metadata on each request, and downloading_ both blocks a second start and drives the page's
 * progress indicator.
 */
#include "app/ui/office/screens/communication/sent_email_detail_view_model.h"

#include "app/data/entities/row_rules.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

std::optional<qint64> invoiceIdOfMetadata(const SentEmail& email)
{
    if (!email.metadata.is_object() || !email.metadata.contains("invoice_id"))
        return std::nullopt;
    return rd::lenientInt(email.metadata, "invoice_id").get();
}

SentEmailDetailViewModel::SentEmailDetailViewModel(Dependencies dependencies, SentEmail email, QString patientName,
                                                   QObject* parent)
    : StateViewModel<SentEmailDetailState>({std::move(email), std::move(patientName)}, dependencies.toasts, parent),
      d_(std::move(dependencies))
{
}

std::optional<qint64> SentEmailDetailViewModel::invoiceAttachmentId() const
{
    return invoiceIdOfMetadata(state().email);
}

QCoro::Task<void> SentEmailDetailViewModel::downloadInvoiceAttachment()
{
    const std::optional<qint64> invoiceId = invoiceAttachmentId();
    if (!invoiceId || downloading_ || !d_.saveInvoicePdf)
        co_return;
    // Taken before the wait, because the view model may end while the save dialog is open;
    // afterwards no member may be touched unless the token still holds.
    const LifeGuard::Token alive = lifeToken();
    downloading_ = true;
    notifyListeners();
    QCoro::Task<Outcome<bool>> saving = outcomeOf(d_.saveInvoicePdf(*invoiceId));
    const Outcome<bool> saved = co_await saving;
    if (!alive)
        co_return;
    if (hasDialogParent()) {
        // Neither: the user cancelled the dialog, which needs no word.
        if (saved.error)
            toastService().logError(dialogParent(), u"Anhang konnte nicht geladen werden."_s);
        else if (*saved.value)
            toastService().logInfo(dialogParent(), u"Rechnung wurde gespeichert."_s);
    }
    // Reached after success, failure and cancelling alike, so another download can start.
    downloading_ = false;
    notifyListeners();
}
