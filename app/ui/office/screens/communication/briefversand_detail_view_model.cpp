/*
 * Holds one letter row and follows its patient through a stream. buildDocument() picks the builder
 * that suits the row, and both the preview bytes and printing go through it. Collaborators are
 * functions in d_, and a missing one makes its step end quietly instead of failing. print() and
 * markSent() check a life token and the dialog parent after waiting, before they change state or
 * show a toast.
 */
#include "app/ui/office/screens/communication/briefversand_detail_view_model.h"

#include "app/ui/office/screens/communication/communication_entries.h"
#include "app/ui/office/screens/communication/sent_email_detail_view_model.h"
#include "platform/async/outcome.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

// The base is initialised first, so `toasts` is read before `dependencies` is moved into d_.
BriefversandDetailViewModel::BriefversandDetailViewModel(Dependencies dependencies, SentEmail email, QString patientName,
                                                         QObject* parent)
    : StateViewModel<BriefversandDetailState>({}, dependencies.toasts, parent), d_(std::move(dependencies)),
      email_(std::move(email)), patientName_(std::move(patientName))
{
    listenForPatient();
}

void BriefversandDetailViewModel::listenForPatient()
{
    if (!email_.patientId || !d_.observePatient)
        return;
    listenTo(d_.observePatient(*email_.patientId), [this](const std::optional<PatientWithDetails>& patient) {
        // An empty value keeps the last known patient on the page.
        if (!patient)
            return;
        update([&](BriefversandDetailState& s) {
            s.patient = patient;
            // State equality compares only `printed` and `revision`, so without this step a
            // changed patient would look like the same state.
            ++s.revision;
        });
    });
}

bool BriefversandDetailViewModel::isOpen() const
{
    return email_.status == u"pending"_s;
}

bool BriefversandDetailViewModel::missingAddress() const
{
    return state().patient && communication::isAddressMissing(state().patient->patient);
}

std::optional<qint64> BriefversandDetailViewModel::invoiceId() const
{
    return invoiceIdOfMetadata(email_);
}

bool BriefversandDetailViewModel::isBirthdayLetter() const
{
    // An invoice id wins over the template; the check for a patient id lets buildDocument()
    // dereference it.
    return !invoiceId() && email_.templateIdentifier == u"birthday"_s && email_.patientId.has_value();
}

QCoro::Task<std::optional<InvoicePdfDocument>> BriefversandDetailViewModel::buildDocument()
{
    std::optional<QCoro::Task<std::optional<InvoicePdfDocument>>> building;
    // An invoice letter without its builder yields no document; it does not fall through to the
    // birthday branch.
    if (const std::optional<qint64> invoice = invoiceId()) {
        if (d_.buildInvoiceLetter)
            building.emplace(d_.buildInvoiceLetter(*invoice));
    } else if (isBirthdayLetter() && d_.buildBirthdayLetter) {
        building.emplace(d_.buildBirthdayLetter(*email_.patientId));
    }
    if (!building)
        co_return std::nullopt;
    // A letter whose invoice or patient cannot be loaded shows an empty preview.
    QCoro::Task<Outcome<std::optional<InvoicePdfDocument>>> waiting = outcomeOf(std::move(*building));
    const Outcome<std::optional<InvoicePdfDocument>> built = co_await waiting;
    if (built.error)
        co_return std::nullopt;
    co_return *built.value;
}

QCoro::Task<QByteArray> BriefversandDetailViewModel::pdfBytes()
{
    QCoro::Task<std::optional<InvoicePdfDocument>> building = buildDocument();
    const std::optional<InvoicePdfDocument> document = co_await building;
    co_return document ? document->bytes : QByteArray();
}

// Builds the document anew instead of reusing the preview's bytes, so it reflects the data at the
// time of printing.
QCoro::Task<void> BriefversandDetailViewModel::print()
{
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<InvoicePdfDocument>> building = buildDocument();
    const std::optional<InvoicePdfDocument> document = co_await building;
    if (!alive || !document || !d_.printOrShare)
        co_return;
    QCoro::Task<bool> printing = d_.printOrShare(document->bytes, document->fileName);
    const bool printed = co_await printing;
    if (!alive || !printed || !hasDialogParent())
        co_return;
    update([](BriefversandDetailState& s) { s.printed = true; });
}

QCoro::Task<bool> BriefversandDetailViewModel::markSent()
{
    // Nothing is written and no toast appears in this case.
    if (!email_.id || !d_.updateSentEmail)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const DateTime now = DateTime::now(d_.clock ? *d_.clock : Clock::system()).toUtc();
    Row fields{{"status", "sent"}, {"sent_at", now.toIso8601String().toStdString()}};
    QCoro::Task<Outcome<bool>> writing = outcomeOf(d_.updateSentEmail(*email_.id, std::move(fields)));
    const Outcome<bool> written = co_await writing;
    // The write may have succeeded by now; false tells the caller only that there is no page left
    // to close.
    if (!alive || !hasDialogParent())
        co_return false;
    // The value is read only after the error is ruled out.
    const bool ok = !written.error && *written.value;
    if (ok)
        toastService().logInfo(dialogParent(), u"Als verschickt markiert."_s);
    else
        toastService().logError(dialogParent(), u"Brief konnte nicht als verschickt markiert werden."_s);
    co_return ok;
}
