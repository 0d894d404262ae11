/*
 * Builds a view model for invoice 42 whose inputs a test scripts by hand. Small coroutine helpers
 * give answers that are immediate, delayed by a virtual second or thrown, and builder functions
 * make records that agree on invoice 42 and office 1. The world struct wires both into the view
 * model's dependencies: its subjects feed the streams, its flags choose each call's outcome, and
 * its vectors keep the arguments. A test sets flags before triggering an action, pushes data
 * through the subjects, settles, then reads the state and the records.
 */
#pragma once

// The invoice detail's view model over scripted streams on a fake clock, with fakes that record what it
// asked of the backend, the PDF services and the dialogs.

#include <chrono>

#include <QCoro/QCoroTask>

#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_view_model.h"
#include "platform/errors/errors.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

namespace invoice_detail_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;

// A booking day of the tests.
inline const DateTime kMarch10 = DateTime::local(2025, 3, 10, 12);

template<class T>
inline QCoro::Task<T> ready(T value)
{
    co_return value;
}

template<class T>
inline QCoro::Task<T> later(FakeScheduler* scheduler, T value)
{
    // The task stays pending until the scheduler passes this virtual second, so a test can look at
    // the state while a call is still running.
    co_await scheduler->delay(1s);
    co_return value;
}

template<class T>
inline QCoro::Task<T> failing(QString message)
{
    throw BackendError(message);
    // Never reached, but a co_return makes this a coroutine: the exception is then stored in the
    // task and surfaces where it is awaited. Without it, the throw would leave the call itself.
    co_return T{};
}

// Returns a bool task because the save and print fakes return it beside other bool tasks, and a
// lambda with a deduced return type needs all its returns to agree.
inline QCoro::Task<bool> noPdf()
{
    throw NoStoredInvoicePdf();
    co_return false;
}

inline QCoro::Task<void> failingVoid(QString message)
{
    throw BackendError(message);
    co_return;
}

inline QCoro::Task<void> none()
{
    co_return;
}

inline Invoice detailInvoice(qint64 totalCents = 5000, const QString& status = QStringLiteral("issued"))
{
    Invoice i;
    i.id = 42;
    i.officeId = 1;
    i.patientId = 7;
    i.status = status;
    i.totalCents = totalCents;
    i.createdAt = DateTime::local(2025, 3, 3, 9);
    i.publicInvoiceNumber = u"R2503-00042"_s;
    return i;
}

// Matched to invoice 42 unless told otherwise; pass std::nullopt for a booking that belongs to no
// invoice.
inline BankTransaction booking(double amount, const DateTime& date, std::optional<qint64> matched = 42,
                               const QString& status = QStringLiteral("matched"))
{
    // Shared by the whole process, so ids differ between bookings but depend on what ran before:
    // the first is 101. Compare with the returned id, not with a literal.
    static qint64 nextId = 100;
    BankTransaction t;
    t.id = ++nextId;
    t.officeId = 1;
    t.amount = amount;
    t.bookingDate = date;
    t.matchedInvoiceId = matched;
    t.matchingStatus = status;
    t.counterpartyName = u"Max Mustermann"_s;
    t.purpose = u"Rechnung R2503-00042"_s;
    return t;
}

// The invoice id is a Row rather than an integer, so a test can also store it as another JSON type
// or point to another invoice.
inline SentEmail mail(const QString& templateId, const DateTime& sentAt, const QString& recipient, Row invoiceId = 42)
{
    SentEmail e;
    e.templateIdentifier = templateId;
    e.sentAt = sentAt;
    e.createdAt = sentAt;
    e.recipientEmail = recipient;
    e.metadata = Row{{"invoice_id", invoiceId}};
    return e;
}

inline InvoiceItem item(qint64 totalCents, const DateTime& created, const QString& description = QStringLiteral("KG"))
{
    InvoiceItem i;
    i.invoiceId = 42;
    i.description = description;
    i.quantity = 1;
    // With a quantity of 1 the unit price equals the total, which keeps the two consistent.
    i.unitPriceCents = totalCents;
    i.totalCents = totalCents;
    i.createdAt = created;
    return i;
}

// Member order matters: the scheduler is built from the clock, and the view model comes last so
// that it is destroyed first, while the state its callbacks reach through `this` still exists. For
// the same reason a world must stay at its address.
struct InvoiceDetailWorld {
    // 20 March 2025, 10:00, is 17 days after the default invoice's creation on 3 March and ten
    // days after kMarch10.
    FakeClock clock{DateTime::local(2025, 3, 20, 10).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    Subject<std::optional<Invoice>> invoice;
    Subject<std::vector<BankTransaction>> bank;
    Subject<std::vector<PrescriptionWithDetails>> prescriptions;
    Subject<std::vector<InvoiceItem>> items;
    Subject<std::vector<SentEmail>> emails;
    Subject<std::optional<Office>> office;
    Subject<std::optional<PatientWithDetails>> patient;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    std::optional<Row> bankSyncRow;
    std::vector<std::pair<QString, Row>> invoked;
    Row answer = Row{{"ok", true}, {"sent", 1}, {"updated", 1}};
    // Also makes assigning a booking and the bank fetch fail, not just the backend functions.
    bool throwOnInvoke = false;
    // Delays backend functions and printing; the other calls answer at once.
    bool slow = false;
    // Yields an empty document without an exception, whereas partialPdfFails throws.
    bool pdfFails = false;
    bool partialPdfFails = false;
    bool printAnswer = true;
    bool saveAnswer = true;
    bool saveFails = false;
    // Takes precedence over saveFails, slow and the scripted answers when saving or printing the
    // invoice.
    bool noStoredPdf = false;
    QByteArray lawyerBytes = "%PDF lawyer";
    std::vector<std::pair<QString, QString>> dialogs; // title, file name
    std::vector<BankTransaction> added;
    std::vector<BankTransaction> assigned;
    std::optional<InvoiceCancellationResult> cancelResult;
    std::vector<qint64> fetchedOffices;
    QList<qint64> observedPatients;

    std::unique_ptr<InvoiceDetailViewModel> vm;

    explicit InvoiceDetailWorld(bool readOnly = false) { vm = std::make_unique<InvoiceDetailViewModel>(dependencies(readOnly)); }

    InvoiceDetailViewModel::Dependencies dependencies(bool readOnly)
    {
        InvoiceDetailViewModel::Dependencies d;
        d.invoiceId = 42;
        d.readOnly = readOnly;
        d.invoice = invoice;
        d.bankTransactions = bank;
        d.prescriptions = prescriptions;
        d.items = items;
        d.sentEmails = emails;
        d.office = office;
        d.observePatient = [this](qint64 id) -> Stream<std::optional<PatientWithDetails>> {
            observedPatients << id;
            return patient;
        };
        d.toasts = toasts;
        d.clock = &clock;
        d.loadBankSyncState = [this](qint64) { return ready(bankSyncRow); };
        d.invoke = [this](QString name, Row body) -> QCoro::Task<FunctionResponse> {
            // Recorded before the outcome is chosen, so failed attempts are listed too;
            // assignments and bank fetches do the same.
            invoked.emplace_back(name, body);
            if (throwOnInvoke)
                return failing<FunctionResponse>(u"offline"_s);
            // The answer is copied into the response at the call, so changing it while a slow call
            // is pending affects only later calls.
            return slow ? later(&scheduler, FunctionResponse{200, answer}) : ready(FunctionResponse{200, answer});
        };
        d.buildInvoicePdf = [this](qint64) -> QCoro::Task<std::optional<InvoicePdfDocument>> {
            if (pdfFails)
                return ready(std::optional<InvoicePdfDocument>());
            return ready(std::optional<InvoicePdfDocument>(InvoicePdfDocument{"%PDF", u"Rechnung_R2503-00042.pdf"_s}));
        };
        d.buildPartialPaymentPdf = [this](qint64, qint64) -> QCoro::Task<std::optional<InvoicePdfDocument>> {
            if (partialPdfFails)
                return failing<std::optional<InvoicePdfDocument>>(u"kein Logo"_s);
            return ready(std::optional<InvoicePdfDocument>(InvoicePdfDocument{"%PDF", u"Restzahlung.pdf"_s}));
        };
        d.saveInvoicePdf = [this](qint64) {
            if (noStoredPdf)
                return noPdf();
            return saveFails ? failing<bool>(u"nicht schreibbar"_s) : ready(saveAnswer);
        };
        d.printInvoicePdf = [this](qint64) {
            if (noStoredPdf)
                return noPdf();
            return slow ? later(&scheduler, printAnswer) : ready(printAnswer);
        };
        d.buildLawyerExport = [this](Invoice) { return ready(lawyerBytes); };
        d.saveFile = [this](QString title, QString name, QStringList, QByteArray) {
            dialogs.emplace_back(title, name);
            return ready(saveAnswer);
        };
        d.assignInvoice = [this](BankTransaction t, Invoice) -> QCoro::Task<bool> {
            assigned.push_back(t);
            if (throwOnInvoke)
                return failing<bool>(u"offline"_s);
            return ready(true);
        };
        d.unassignInvoice = [](BankTransaction) { return ready(true); };
        d.addBankTransaction = [this](BankTransaction t) {
            added.push_back(t);
            return none();
        };
        d.cancelInvoice = [this](Invoice) {
            // Without a scripted result, cancelling reports a failure.
            return ready(cancelResult.value_or(InvoiceCancellationResult::failure(InvoiceCancellationResult::kFailed)));
        };
        d.triggerBankFetch = [this](qint64 officeId) -> QCoro::Task<void> {
            fetchedOffices.push_back(officeId);
            if (throwOnInvoke)
                return failingVoid(u"Bankanbindung nicht verfügbar"_s);
            return none();
        };
        return d;
    }

    // The invoice, its bookings and items, and a practice with the given settings.
    void show(const Invoice& shown, std::vector<BankTransaction> bookings = {}, std::optional<Office> practice = Office{})
    {
        // Matches the office id of the sample invoice and bookings; std::nullopt is passed on as
        // no practice.
        if (practice && !practice->id)
            practice->id = 1;
        // Prescriptions, items, emails and the patient get no value here; a test that needs them
        // adds to those subjects itself.
        invoice.add(shown);
        bank.add(std::move(bookings));
        office.add(practice);
        settle();
    }

    void settle()
    {
        drainEvents();
        // Runs between two drains: the first lets queued work register its delays, the second
        // delivers what the released delays set off.
        scheduler.flush();
        drainEvents();
    }

    QString lastToast() const { return toasts->shown.empty() ? QString() : toasts->shown.back(); }
};

} // namespace invoice_detail_test
