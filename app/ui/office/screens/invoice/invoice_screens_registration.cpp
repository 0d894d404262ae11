/*
 * Builds the page behind the invoice route: it fills the view model's dependencies from the
 * service locator, creates the screen over it and hands the screen a factory for the statutory
 * billing tab. The asynchronous dependencies are small lambdas that call free coroutines, which
 * take their service as a shared_ptr parameter, so the coroutine frame keeps the service alive
 * while it is suspended. Optional services that are not registered leave their stream or callback
 * unset. Both confirm dialogs need a widget that exists only after its view model, so they reach
 * it through a QPointer filled late.
 */
#include "app/ui/office/screens/invoice/invoice_screens_registration.h"

#include "app/data/billing/bank_transaction_service.h"
#include "app/data/billing/gkv/gkv_billing_service.h"
#include "app/data/billing/invoice_seen_state_service.h"
#include "app/data/di/service_locator.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/views/invoice_gkv_tab.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

// A free function rather than a coroutine lambda: the captures of a lambda live in the lambda
// object, which may be gone when the coroutine resumes, while parameters are moved into the
// coroutine frame.
QCoro::Task<std::optional<InvoiceViewModel::BankSyncState>> readBankSyncState(std::shared_ptr<BackendClient> backend,
                                                                              qint64 officeId)
{
    const std::optional<Row> row = co_await backend->from(u"bank_sync_state"_s)
                                       .select(u"last_fetched_at,last_error"_s)
                                       .eq(u"office_id"_s, Row(officeId))
                                       .maybeSingle();
    // No row, or an answer that is not an object, means that nothing is known about a bank fetch;
    // the view model then clears the fetch time and the failure flag.
    if (!row || !row->is_object())
        co_return std::nullopt;
    InvoiceViewModel::BankSyncState state;
    // A missing key and a JSON null both end up as no value, since value() answers the null
    // default for a missing key. A value that is not a string is kept as its JSON text, so the
    // number 5 becomes "5".
    const auto text = [&](const char* key) -> std::optional<QString> {
        const Row value = row->value(key, Row());
        if (value.is_null())
            return std::nullopt;
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
    };
    state.lastFetchedAt = text("last_fetched_at");
    state.lastError = text("last_error");
    co_return state;
}

QCoro::Task<std::vector<GkvBillablePrescription>> computeBillable(std::shared_ptr<GkvBillingService> service)
{
    co_return co_await service->computeBillable();
}

QCoro::Task<void> markAbrechenbar(std::shared_ptr<InvoiceSeenStateService> seen, QList<qint64> complete, QList<qint64> stale)
{
    co_await seen->markAbrechenbarSeen(std::move(complete), std::move(stale));
}

QCoro::Task<void> markOpen(std::shared_ptr<InvoiceSeenStateService> seen, QList<qint64> ids)
{
    co_await seen->markOpenInvoicesSeen(std::move(ids));
}

QCoro::Task<void> markPaid(std::shared_ptr<InvoiceSeenStateService> seen, QList<qint64> ids)
{
    co_await seen->markPaidInvoicesSeen(std::move(ids));
}

QCoro::Task<FunctionResponse> invokeFunction(std::shared_ptr<BackendClient> backend, QString name, Row body)
{
    co_return co_await backend->invoke(std::move(name), std::move(body));
}

QCoro::Task<bool> updatePrescription(std::shared_ptr<UniversalEntityService> entities, Prescription prescription)
{
    co_return co_await entities->update<Prescription>(std::move(prescription));
}

QCoro::Task<bool> updateInvoice(std::shared_ptr<UniversalEntityService> entities, qint64 id, Row fields)
{
    co_return co_await entities->updateFields<Invoice>(id, std::move(fields));
}

QCoro::Task<std::vector<InvoiceItem>> itemsOf(std::shared_ptr<UniversalOneToManyService> children, qint64 invoiceId)
{
    co_return co_await children->getAllForParent<InvoiceItem>(invoiceId);
}

QCoro::Task<bool> saveFile(std::shared_ptr<PdfOutput> output, QString title, QString name, QStringList extensions,
                           QByteArray bytes)
{
    co_return co_await output->saveFile(std::move(title), std::move(name), std::move(extensions), std::move(bytes));
}

QCoro::Task<bool> updateReminders(std::shared_ptr<OfficeService> office, AutoReminderSettingsUpdate settings)
{
    co_return co_await office->updateAutoReminderSettings(std::move(settings));
}

QCoro::Task<bool> updateDatev(std::shared_ptr<OfficeService> office, DatevNumbersUpdate numbers)
{
    co_return co_await office->updateDatevNumbers(numbers);
}

// Takes the context as a QPointer by value: if the screen is destroyed before the dialog opens,
// data() answers null instead of a dangling pointer.
QCoro::Task<bool> confirmClose(QPointer<QWidget> context, QString name)
{
    DialogAlert::Options options;
    options.title = u"Ohne Rechnung abschließen"_s;
    options.message = u"Das Rezept von "_s + name
                      + u" wird abgeschlossen und erscheint nicht mehr unter \"Abrechenbar\". Es wird keine Rechnung erstellt."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Abschließen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context.data(), std::move(options));
    // An empty answer compares unequal to true, so only an explicit yes closes the prescription.
    co_return answer == true;
}

QCoro::Task<std::optional<Office>> readOffice(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOffice();
}

QCoro::Task<std::vector<GkvBillingRun>> loadRuns(std::shared_ptr<GkvBillingService> gkv)
{
    co_return co_await gkv->loadRuns();
}

// Turns the service's result into the pair the tab's view model expects, the CSV text first and
// the run second; when no run was created, no value is passed on.
QCoro::Task<std::optional<std::pair<QString, GkvBillingRun>>> createRun(std::shared_ptr<GkvBillingService> gkv,
                                                                        std::vector<GkvBillablePrescription> group)
{
    std::optional<GkvBillingService::CreatedRun> created = co_await gkv->createRun(std::move(group));
    if (!created)
        co_return std::nullopt;
    co_return std::make_pair(std::move(created->csv), std::move(created->run));
}

QCoro::Task<void> updateRunStatus(std::shared_ptr<GkvBillingService> gkv, GkvBillingRun run, QString status)
{
    co_await gkv->updateRunStatus(std::move(run), std::move(status));
}

QCoro::Task<QString> rebuildCsv(std::shared_ptr<GkvBillingService> gkv, GkvBillingRun run)
{
    co_return co_await gkv->rebuildCsv(std::move(run));
}

// The context is a shared holder that createGkvTab fills later, so it is read when the question is
// asked and not when the callback is made. As in confirmClose, a dialog that ends without an
// answer counts as no.
QCoro::Task<bool> confirmQuestion(std::shared_ptr<QPointer<QWidget>> context, QString title, QString message,
                                  QString confirmLabel, bool destructive)
{
    DialogAlert::Options options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.maxWidth = 380;
    options.primaryLabel = std::move(confirmLabel);
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = destructive;
    if (destructive)
        options.primaryIcon = Symbol{0xE002}; // warning
    const std::optional<bool> answer = co_await DialogAlert::show(context->data(), std::move(options));
    co_return answer == true;
}

// The services the tab factory needs, copied into the closure that the screen keeps. With the
// shared pointers the tab can be built long after createInvoiceScreen has returned, without going
// back to the locator.
struct GkvTabServices {
    std::shared_ptr<GkvBillingService> gkv;
    std::shared_ptr<OfficeService> office;
    std::shared_ptr<PdfOutput> output;
    std::shared_ptr<ToastService> toasts;
};

// Builds the tab together with its own view model. The services are copied into locals first
// because the lambdas below outlive this call and the reference passed in.
QWidget* createGkvTab(const GkvTabServices& services, std::weak_ptr<InvoiceViewModel> invoices)
{
    const std::shared_ptr<GkvBillingService> gkv = services.gkv;
    const std::shared_ptr<OfficeService> office = services.office;
    const std::shared_ptr<PdfOutput> output = services.output;
    // Breaks a circle: the tab needs its view model, whose confirm callback needs the tab as the
    // context of the dialog. The callback gets this empty holder, which is filled once the tab
    // exists.
    auto context = std::make_shared<QPointer<QWidget>>();
    InvoiceGkvViewModel::Dependencies d;
    d.toasts = services.toasts;
    d.getOffice = [office] { return readOffice(office); };
    d.computeBillable = [gkv] { return computeBillable(gkv); };
    d.loadRuns = [gkv] { return loadRuns(gkv); };
    d.createRun = [gkv](std::vector<GkvBillablePrescription> group) { return createRun(gkv, std::move(group)); };
    d.updateRunStatus = [gkv](GkvBillingRun run, QString status) { return updateRunStatus(gkv, std::move(run), std::move(status)); };
    d.rebuildCsv = [gkv](GkvBillingRun run) { return rebuildCsv(gkv, std::move(run)); };
    d.saveFile = [output](QString title, QString name, QStringList extensions, QByteArray bytes) {
        return saveFile(output, std::move(title), std::move(name), std::move(extensions), std::move(bytes));
    };
    d.confirm = [context](QString title, QString message, QString confirmLabel, bool destructive) {
        return confirmQuestion(context, std::move(title), std::move(message), std::move(confirmLabel), destructive);
    };
    // When the tab reports a change, the invoice view model schedules a new count of the billable
    // prescriptions for its badge. The pointer is weak so that the tab does not keep that view
    // model alive; once it is gone, the report is dropped.
    d.onChanged = [invoices] {
        if (auto vm = invoices.lock())
            vm->refreshGkvBillable();
    };
    auto* tab = new InvoiceGkvTab(std::make_shared<InvoiceGkvViewModel>(std::move(d)));
    *context = tab;
    return tab;
}

} // namespace

// Stores the function under the route's name without calling it, so no service is looked up before
// the navigation asks for the page.
void registerInvoiceTabPages(TabPageFactories& pages)
{
    pages.insert(InvoiceRoute::kName, createInvoiceScreen);
}

// The order matters: the dependencies are filled and moved into the view model, the screen is
// built over it, and last come the parts that need the screen. The returned screen has no parent,
// so the caller has to take it over.
QWidget* createInvoiceScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<BackendClient> backend = locator.getShared<BackendClient>();
    const std::shared_ptr<InvoiceSeenStateService> seen = locator.getShared<InvoiceSeenStateService>();
    InvoiceViewModel::Dependencies d;
    d.prescriptions = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    if (auto appointments = locator.getSharedIfRegistered<AppointmentService>())
        d.appointmentChanges = appointments->observeAppointmentChanges();
    d.invoices = entities->observe<Invoice>();
    // Deleted patients are included, so a prescription or invoice that still refers to one can be
    // shown with the name.
    d.patients = entities->observeAllIncludingDeleted<Patient>();
    if (auto bank = locator.getSharedIfRegistered<BankTransactionService>())
        d.bankTransactions = bank->observeBankTransactions();
    d.sentEmails = entities->observe<SentEmail>();
    d.office = locator.get<OfficeService>().observeOffice();
    d.seenState = seen->observeSnapshot();
    if (auto permissions = locator.getSharedIfRegistered<PermissionService>())
        d.permissions = permissions->observe();
    d.toasts = locator.getShared<ToastService>();
    d.loadBankSyncState = [backend](qint64 officeId) { return readBankSyncState(backend, officeId); };
    // Left unset without the billing service; runGkvRecount then ends without computing anything.
    if (locator.isRegistered<GkvBillingService>()) {
        const std::shared_ptr<GkvBillingService> gkv = locator.getShared<GkvBillingService>();
        d.computeGkvBillable = [gkv] { return computeBillable(gkv); };
    }
    d.markAbrechenbarSeen = [seen](QList<qint64> complete, QList<qint64> stale) {
        return markAbrechenbar(seen, std::move(complete), std::move(stale));
    };
    d.markOpenInvoicesSeen = [seen](QList<qint64> ids) { return markOpen(seen, std::move(ids)); };
    d.markPaidInvoicesSeen = [seen](QList<qint64> ids) { return markPaid(seen, std::move(ids)); };
    d.invoke = [backend](QString name, Row body) { return invokeFunction(backend, std::move(name), std::move(body)); };
    d.updatePrescription = [entities](Prescription p) { return updatePrescription(entities, std::move(p)); };
    d.updateInvoiceFields = [entities](qint64 id, Row fields) { return updateInvoice(entities, id, std::move(fields)); };
    const std::shared_ptr<UniversalOneToManyService> children = locator.getShared<UniversalOneToManyService>();
    d.invoiceItems = [children](qint64 id) { return itemsOf(children, id); };
    const std::shared_ptr<PdfOutput> output = locator.getShared<PdfOutput>();
    d.saveFile = [output](QString title, QString name, QStringList extensions, QByteArray bytes) {
        return saveFile(output, std::move(title), std::move(name), std::move(extensions), std::move(bytes));
    };
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    d.updateAutoReminderSettings = [office](AutoReminderSettingsUpdate settings) {
        return updateReminders(office, std::move(settings));
    };
    d.updateDatevNumbers = [office](DatevNumbersUpdate numbers) { return updateDatev(office, numbers); };
    // The view model gets a raw pointer and the shared_ptr ends with this if, so the registered
    // clock has to live as long as the view model uses it. The same holds for the scheduler below.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    if (auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        d.scheduler = scheduler.get();
    auto viewModel = std::make_shared<InvoiceViewModel>(std::move(d));
    auto* screen = new InvoiceScreen(viewModel);
    // The tab needs both: one service computes and creates the billing runs, the other saves the
    // CSV file.
    if (locator.isRegistered<GkvBillingService>() && locator.isRegistered<PdfOutput>()) {
        const GkvTabServices services{locator.getShared<GkvBillingService>(), locator.getShared<OfficeService>(),
                                      locator.getShared<PdfOutput>(), locator.getShared<ToastService>()};
        screen->setGkvTabFactory([services, weak = std::weak_ptr<InvoiceViewModel>(viewModel)] {
            return createGkvTab(services, weak);
        });
    }
    // Set only now because the dialog needs the screen as its context, and the screen is itself
    // built over the view model. The QPointer turns null when the screen is destroyed, so the
    // callback never holds a stale widget.
    viewModel->setConfirmCloseWithoutInvoice(
        [context = QPointer<QWidget>(screen)](QString name) { return confirmClose(context, std::move(name)); });
    return screen;
}
