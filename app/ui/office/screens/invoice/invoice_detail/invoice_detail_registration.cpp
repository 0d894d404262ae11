/*
 * Connects the invoice detail view model to the services in the locator. createInvoiceDetailScreen
 * reads the route's arguments, fills the dependencies with streams and functions, and passes them
 * to the screen. Each function is a plain lambda that calls one of the small coroutines above it,
 * and these await the service. None of them catches anything, so a service's error reaches whoever
 * awaits the task. Actions whose service is optional are set only if the locator has it.
 */
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_registration.h"

#include "app/data/billing/bank_api_debug_service.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/lawyer_export/lawyer_export_service.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_screen.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

// This and the coroutines below are named functions rather than coroutine lambdas for the sake of
// lifetime. Their by-value parameters are kept in the coroutine frame, so the service stays alive
// until the call ends. A lambda's captures belong to the lambda object instead and would dangle if
// the view model's function were destroyed during the wait.
QCoro::Task<std::optional<Row>> readBankSyncRow(std::shared_ptr<BackendClient> backend, qint64 officeId)
{
    // Awaiting inside the coroutine keeps the temporaries of this query chain alive until the read
    // is done.
    co_return co_await backend->from(u"bank_sync_state"_s)
        .select(u"last_fetched_at,last_error"_s)
        .eq(u"office_id"_s, Row(officeId))
        .maybeSingle();
}

QCoro::Task<FunctionResponse> invokeFunction(std::shared_ptr<BackendClient> backend, QString name, Row body)
{
    co_return co_await backend->invoke(std::move(name), std::move(body));
}

QCoro::Task<std::optional<InvoicePdfDocument>> invoicePdf(std::shared_ptr<InvoicePdfService> pdfs, qint64 id)
{
    // The kept copy; an invoice without one (the demo practice's) gets it now.
    co_return co_await pdfs->createAndStoreDocumentForInvoiceId(id);
}

QCoro::Task<std::optional<InvoicePdfDocument>> partialPaymentPdf(std::shared_ptr<InvoicePdfService> pdfs, qint64 id,
                                                                 qint64 paidCents)
{
    co_return co_await pdfs->buildPartialPaymentForInvoiceId(id, paidCents);
}

QCoro::Task<bool> saveInvoicePdf(std::shared_ptr<InvoicePdfService> pdfs, qint64 id)
{
    co_return co_await pdfs->savePdfForInvoiceId(id);
}

QCoro::Task<bool> printInvoicePdf(std::shared_ptr<InvoicePdfService> pdfs, qint64 id)
{
    co_return co_await pdfs->printPdfForInvoiceId(id);
}

QCoro::Task<QByteArray> lawyerExport(std::shared_ptr<LawyerExportService> lawyer, Invoice invoice)
{
    co_return co_await lawyer->buildExport(std::move(invoice));
}

QCoro::Task<bool> saveFile(std::shared_ptr<PdfOutput> output, QString title, QString name, QStringList extensions,
                           QByteArray bytes)
{
    co_return co_await output->saveFile(std::move(title), std::move(name), std::move(extensions), std::move(bytes));
}

QCoro::Task<bool> assign(std::shared_ptr<BankTransactionService> bank, BankTransaction t, Invoice invoice)
{
    co_return co_await bank->assignInvoice(std::move(t), std::move(invoice));
}

QCoro::Task<bool> unassign(std::shared_ptr<BankTransactionService> bank, BankTransaction t)
{
    co_return co_await bank->unassignInvoice(std::move(t));
}

QCoro::Task<void> addBooking(std::shared_ptr<UniversalEntityService> entities, BankTransaction t)
{
    // addAll takes a list, so the single booking travels as a vector of one.
    std::vector<BankTransaction> rows{std::move(t)};
    co_await entities->addAll<BankTransaction>(std::move(rows));
}

QCoro::Task<InvoiceCancellationResult> cancel(std::shared_ptr<InvoiceCancellationService> cancellation, Invoice invoice)
{
    co_return co_await cancellation->cancel(std::move(invoice));
}

QCoro::Task<void> fetchBank(std::shared_ptr<BankApiDebugService> bank, qint64 officeId)
{
    co_await bank->triggerFetch(officeId);
}

} // namespace

QWidget* createInvoiceDetailScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const auto* found = route.argsAs<InvoiceDetailRouteArgs>();
    // A route without matching arguments gives default ones, and a missing invoice id becomes 0
    // below. The screen is still built in that case, with its streams asking for id 0.
    const InvoiceDetailRouteArgs args = found ? *found : InvoiceDetailRouteArgs{};
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<BackendClient> backend = locator.getShared<BackendClient>();
    // Taken as a reference, not shared: the screen receives a pointer to this service's messaging
    // notifier at the end, so the service has to outlive the screen.
    OfficeService& office = locator.get<OfficeService>();

    InvoiceDetailViewModel::Dependencies d;
    // Set before the streams, since the invoice and its items are both looked up by this id.
    d.invoiceId = args.invoiceId.value_or(0);
    d.readOnly = args.readOnly;
    if (args.initialInvoice)
        d.initialInvoice = *args.initialInvoice;
    d.invoice = entities->observeById<Invoice>(d.invoiceId);
    // Not narrowed to this invoice, and neither are the sent mails two lines down; picking the
    // matching ones is left to the receiver. The items, by contrast, are requested for this
    // invoice alone.
    d.prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    d.items = locator.get<UniversalOneToManyService>().observeForParent<InvoiceItem>(d.invoiceId);
    d.sentEmails = entities->observe<SentEmail>();
    d.office = office.observeOffice();
    // From here on, a lookup that finds no service skips its block, and the matching members keep
    // the defaults of Dependencies.
    if (auto patients = locator.getSharedIfRegistered<PatientService>())
        d.observePatient = [patients](qint64 id) { return patients->observePatientWithDetailsById(id); };
    d.toasts = locator.getShared<ToastService>();
    d.loadBankSyncState = [backend](qint64 officeId) { return readBankSyncRow(backend, officeId); };
    d.invoke = [backend](QString name, Row body) { return invokeFunction(backend, std::move(name), std::move(body)); };
    // The four PDF functions depend on the same service, so they are set together or not at all.
    // Each lambda holds its own share of it.
    if (auto pdfs = locator.getSharedIfRegistered<InvoicePdfService>()) {
        d.buildInvoicePdf = [pdfs](qint64 id) { return invoicePdf(pdfs, id); };
        d.buildPartialPaymentPdf = [pdfs](qint64 id, qint64 paidCents) { return partialPaymentPdf(pdfs, id, paidCents); };
        d.saveInvoicePdf = [pdfs](qint64 id) { return saveInvoicePdf(pdfs, id); };
        d.printInvoicePdf = [pdfs](qint64 id) { return printInvoicePdf(pdfs, id); };
    }
    if (auto lawyer = locator.getSharedIfRegistered<LawyerExportService>())
        d.buildLawyerExport = [lawyer](Invoice invoice) { return lawyerExport(lawyer, std::move(invoice)); };
    // Saving a file hangs on the PDF output alone, so it can be set while the PDF functions above
    // are not, and the other way round.
    if (auto output = locator.getSharedIfRegistered<PdfOutput>()) {
        d.saveFile = [output](QString title, QString name, QStringList extensions, QByteArray bytes) {
            return saveFile(output, std::move(title), std::move(name), std::move(extensions), std::move(bytes));
        };
    }
    // The booking stream comes from the same service as assigning and unassigning, so bookings
    // from this stream never appear without the two actions that work on them.
    if (auto bank = locator.getSharedIfRegistered<BankTransactionService>()) {
        d.bankTransactions = bank->observeBankTransactions();
        d.assignInvoice = [bank](BankTransaction t, Invoice invoice) { return assign(bank, std::move(t), std::move(invoice)); };
        d.unassignInvoice = [bank](BankTransaction t) { return unassign(bank, std::move(t)); };
    }
    // Adding a booking goes through the general entity service, so it is set even when there is no
    // bank transaction service.
    d.addBankTransaction = [entities](BankTransaction t) { return addBooking(entities, std::move(t)); };
    if (auto cancellation = locator.getSharedIfRegistered<InvoiceCancellationService>())
        d.cancelInvoice = [cancellation](Invoice invoice) { return cancel(cancellation, std::move(invoice)); };
    if (auto bankApi = locator.getSharedIfRegistered<BankApiDebugService>())
        d.triggerBankFetch = [bankApi](qint64 officeId) { return fetchBank(bankApi, officeId); };
    // Only the raw pointer is passed on and the shared one ends with this block, so the clock has
    // to be owned elsewhere for as long as the view model uses it.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    // The dependencies are moved into the view model, so every member has to be filled before this
    // line.
    return new InvoiceDetailScreen(std::make_shared<InvoiceDetailViewModel>(std::move(d)), &office.messagingEnabledNotifier());
}
