/*
 * Joins the streams of the booking, the invoices and the prescriptions into one state and derives
 * the page's texts from it. Each delivery copies the state, changes its part and sets it again;
 * the undeleted invoices are also kept outside the state to look up the assigned one. Search and
 * sort order are applied anew on each call of filteredOpenInvoices(). Both actions go through
 * runAction(), which lets one run at a time and reports its result as a toast.
 */
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_view_model.h"

#include <algorithm>
#include <cmath>

#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/invoice/invoice_worklists.h"

using namespace Qt::StringLiterals;

// Query and texts both pass through here, so case and blanks do not count: "Re 12" finds "RE12".
QString normalizeBankSearchValue(const QString& text)
{
    QString lower = text.toLower();
    lower.remove(u' ');
    return lower;
}

// The sign is written here and the amount passed on without it; zero gets a plus.
QString formatSignedCents(qint64 cents)
{
    return (cents < 0 ? u"-"_s : u"+"_s) + formatCentsDecimal(cents < 0 ? -cents : cents, u',') + u" €"_s;
}

// Keeps drafts and issued invoices that are not a storno, newest first. The stable sort leaves
// invoices of the same moment in their incoming order.
std::vector<Invoice> openInvoicesOf(const std::vector<Invoice>& invoices)
{
    std::vector<Invoice> open;
    for (const Invoice& invoice : invoices) {
        const QString status = invoice.status.toLower();
        if (invoice.type.trimmed().toLower() != u"storno" && (status == u"draft" || status == u"issued"))
            open.push_back(invoice);
    }
    std::stable_sort(open.begin(), open.end(), [](const Invoice& a, const Invoice& b) { return a.createdAt > b.createdAt; });
    return open;
}

// Rounding is needed because the amount is a floating-point number: 19.99 * 100.0 comes out just
// below 1999, and cutting it off would report a difference of -1 against an invoice of 1999 cents.
qint64 bankAmountDifferenceCents(const BankTransaction& transaction, const Invoice& invoice)
{
    return qint64(std::llround(transaction.amount * 100.0)) - invoice.totalCents;
}

// The base class is initialised first and reads the initial booking and the toasts before the
// dependencies are moved into the member. An initial booking lets the page show something before
// the stream delivers.
BankTransactionDetailViewModel::BankTransactionDetailViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<BankTransactionDetailState>(BankTransactionDetailState{.bankTransaction = dependencies.initialTransaction},
                                                 dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      searchController_(std::make_shared<TextController>())
{
    // Every keystroke lists again.
    connect(searchController_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    // The delivered value replaces the booking even when it is empty, which takes the page back to
    // its loading view.
    listenTo(
        dependencies_.transaction,
        [this](const std::optional<BankTransaction>& transaction) {
            BankTransactionDetailState s = state();
            s.bankTransaction = transaction;
            ++s.revision;
            setState(std::move(s));
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Kontoeingang konnte nicht geladen werden."_s); });
    listenTo(
        dependencies_.invoices,
        [this](const std::vector<Invoice>& invoices) {
            // The list is refilled before the state is set, so whoever reacts to the new state
            // already finds the matching invoices through assignedInvoice().
            allInvoices_.clear();
            for (const Invoice& invoice : invoices) {
                if (!invoice.deleted)
                    allInvoices_.push_back(invoice);
            }
            BankTransactionDetailState s = state();
            s.openInvoices = openInvoicesOf(allInvoices_);
            ++s.revision;
            setState(std::move(s));
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Offene Rechnungen konnten nicht geladen werden."_s);
        });
    listenTo(
        dependencies_.prescriptions,
        [this](const std::vector<PrescriptionWithDetails>& rows) {
            BankTransactionDetailState s = state();
            s.prescriptions.clear();
            for (const PrescriptionWithDetails& row : rows) {
                if (!row.prescription.deleted)
                    s.prescriptions.push_back(row);
            }
            ++s.revision;
            setState(std::move(s));
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Rezeptdaten konnten nicht geladen werden."_s); });
}

BankTransactionDetailViewModel::~BankTransactionDetailViewModel() = default;

// The search controller is shared with the dialog and can outlive this object, so its signal is
// cut before the base class is disposed.
void BankTransactionDetailViewModel::dispose()
{
    searchController_->disconnect(this);
    ViewModelBase::dispose();
}

// The matched invoice takes precedence over the booking's own invoiceId.
std::optional<qint64> BankTransactionDetailViewModel::assignedInvoiceId() const
{
    const std::optional<BankTransaction>& t = state().bankTransaction;
    if (!t)
        return std::nullopt;
    return t->matchedInvoiceId ? t->matchedInvoiceId : t->invoiceId;
}

// Searches all undeleted invoices and not just the open ones, as an assigned invoice may no longer
// be a draft or issued.
std::optional<Invoice> BankTransactionDetailViewModel::assignedInvoice() const
{
    const std::optional<qint64> id = assignedInvoiceId();
    if (!id)
        return std::nullopt;
    for (const Invoice& invoice : allInvoices_) {
        if (invoice.id == id)
            return invoice;
    }
    return std::nullopt;
}

bool BankTransactionDetailViewModel::hasSearchQuery() const
{
    return !searchController_->text().trimmed().isEmpty();
}

std::vector<Invoice> BankTransactionDetailViewModel::filteredOpenInvoices() const
{
    const QString query = normalizeBankSearchValue(searchController_->text());
    std::vector<Invoice> rows;
    for (const Invoice& invoice : state().openInvoices) {
        if (query.isEmpty()) {
            rows.push_back(invoice);
            continue;
        }
        // Each text is tested by itself, so a query cannot match across two of them. The ISO form
        // of the creation date lets "2024-05" find the invoices of that month.
        const QString texts[] = {invoiceNumberForInvoice(invoice), patientNameForInvoice(invoice),
                                 appointmentsTextForInvoice(invoice), totalForInvoice(invoice),
                                 invoice.createdAt.toIso8601String()};
        if (std::any_of(std::begin(texts), std::end(texts),
                        [&](const QString& text) { return normalizeBankSearchValue(text).contains(query); }))
            rows.push_back(invoice);
    }
    // Until a column is chosen the rows keep the newest-first order of openInvoicesOf().
    if (!sortColumn_)
        return rows;
    const QString column = *sortColumn_;
    const auto compare = [&](const Invoice& a, const Invoice& b) -> int {
        if (column == u"number")
            return QString::compare(invoiceNumberForInvoice(a), invoiceNumberForInvoice(b));
        if (column == u"patient")
            return QString::compare(patientNameForInvoice(a), patientNameForInvoice(b));
        if (column == u"total")
            return a.totalCents < b.totalCents ? -1 : a.totalCents > b.totalCents ? 1 : 0;
        return 0;
    };
    const bool ascending = sortAscending_;
    // Descending order turns the test round instead of reversing the list, so equal rows keep
    // their order both ways. An unknown column compares everything as equal and changes nothing.
    std::stable_sort(rows.begin(), rows.end(), [&](const Invoice& a, const Invoice& b) {
        const int result = compare(a, b);
        return ascending ? result < 0 : result > 0;
    });
    return rows;
}

void BankTransactionDetailViewModel::sortInvoices(const QString& column, bool ascending)
{
    sortColumn_ = column;
    sortAscending_ = ascending;
    notifyListeners();
}

QString BankTransactionDetailViewModel::invoiceNumberForInvoice(const Invoice& invoice)
{
    return formatInvoiceNumber(invoice);
}

// A stored number that is not blank wins; otherwise the matched invoice is looked up among the
// open ones, and a dash stands for no result.
QString BankTransactionDetailViewModel::currentInvoiceNumber() const
{
    const std::optional<BankTransaction>& t = state().bankTransaction;
    if (!t)
        return u"-"_s;
    const QString stored = t->matchedPublicInvoiceNumber.value_or(QString()).trimmed();
    if (!stored.isEmpty())
        return stored;
    if (!t->matchedInvoiceId)
        return u"-"_s;
    for (const Invoice& invoice : state().openInvoices) {
        if (invoice.id == t->matchedInvoiceId)
            return invoiceNumberForInvoice(invoice);
    }
    return u"-"_s;
}

// The leading colons select the free function, which this method's name would otherwise hide. Use
// the result at once, as the next delivery replaces the list it was looked up in.
const PrescriptionWithDetails* BankTransactionDetailViewModel::detailsForPrescriptionId(std::optional<qint64> id) const
{
    return ::detailsForPrescriptionId(state().prescriptions, id);
}

QString BankTransactionDetailViewModel::patientNameForInvoice(const Invoice& invoice) const
{
    return invoicePatientName(invoice, detailsForPrescriptionId(invoice.prescriptionId));
}

QString BankTransactionDetailViewModel::appointmentsTextForInvoice(const Invoice& invoice) const
{
    return invoiceAppointmentsText(detailsForPrescriptionId(invoice.prescriptionId));
}

QString BankTransactionDetailViewModel::totalForInvoice(const Invoice& invoice)
{
    return formatInvoiceTotal(invoice);
}

QString BankTransactionDetailViewModel::amountForBankTransaction(const BankTransaction& transaction)
{
    return BankTransactionDisplay(transaction).formattedAmount();
}

void BankTransactionDetailViewModel::setSaving(bool saving)
{
    BankTransactionDetailState s = state();
    s.isSaving = saving;
    setState(std::move(s));
}

// Returns false without a toast if there is no booking, a save is running or the action is empty.
// The booking is copied first, so a delivery during the wait does not change what is being saved.
QCoro::Task<bool> BankTransactionDetailViewModel::runAction(std::function<QCoro::Task<bool>(BankTransaction)> action,
                                                            QString failure, QString success)
{
    const std::optional<BankTransaction> transaction = state().bankTransaction;
    if (!transaction || state().isSaving || !action)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setSaving(true);
    bool done = false;
    try {
        QCoro::Task<bool> running = action(*transaction);
        done = co_await running;
    } catch (...) {
        // The flag must be cleared before the error goes on to the caller, or each later action
        // would be refused.
        if (alive)
            setSaving(false);
        throw;
    }
    // After disposal the result is still returned, but state and toasts are left alone.
    if (!alive)
        co_return done;
    if (done)
        toastService().logInfo(dialogParent(), success);
    else
        toastService().logError(dialogParent(), failure);
    setSaving(false);
    co_return done;
}

// The invoice is copied into the closure, which runAction() keeps until the call has ended.
// Without a service the action stays empty and the result is false.
QCoro::Task<bool> BankTransactionDetailViewModel::assignInvoice(Invoice invoice)
{
    auto assign = dependencies_.assignInvoice;
    std::function<QCoro::Task<bool>(BankTransaction)> action;
    if (assign)
        action = [assign, invoice](BankTransaction t) { return assign(std::move(t), invoice); };
    return runAction(std::move(action), u"Rechnung konnte nicht zugewiesen werden."_s, u"Rechnung wurde zugewiesen."_s);
}

QCoro::Task<bool> BankTransactionDetailViewModel::markAsOtherOutput()
{
    return runAction(dependencies_.markAsOtherOutput, u"Kontoeingang konnte nicht als sonstige Einnahme markiert werden."_s,
                     u"Kontoeingang wurde als sonstige Einnahme markiert."_s);
}
