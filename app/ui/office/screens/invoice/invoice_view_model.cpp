/*
 * Gathers prescriptions, invoices, patients, bank bookings and mails in data_ and derives the
 * sorted lists, badges and filters of the invoice tab from them. A source's callback updates
 * data_, drops the caches that depend on it and then puts fresh lists into the state, raising its
 * revision. Badge counts and seen marks lie outside the state, so their changes are announced with
 * notifyListeners. Coroutines take a life token before they suspend and check it before they touch
 * a member again. The actions write through the injected callbacks, and the lists follow when the
 * sources emit again.
 */
#include "app/ui/office/screens/invoice/invoice_view_model.h"

#include <chrono>

#include <QDebug>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/datev_export_service.h"
#include "app/data/billing/dunning_fee_utils.h"
#include "app/data/billing/invoice_badge_utils.h"
#include "app/data/billing/invoice_format_utils.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Gathers a burst of changes into one recount: changes at 0, 100 and 300 ms lead to a single run
// at about 400 ms, since a waiting timer is not restarted.
constexpr auto kGkvRecountDelay = std::chrono::milliseconds(400);
// Marks a cell of redCandidateAt_ that is not worked out yet; 0 means the row cannot be red, 1
// that it may be.
constexpr qint8 kUnknown = -1;
// Compared with the route the main router reports as active; with another spelling the tab would
// count as inactive.
const QString kInvoiceRoute = u"InvoiceRoute"_s;

// Compares two lists by the ids of their rows, in order, and not by content. T is deduced from
// idOf, which reads the id of that kind of row.
template<class T, class List>
bool sameIds(const List& a, const List& b, std::optional<qint64> (*idOf)(const T&))
{
    // Compiled only for list types that can tell that they share the same rows; plain vectors go
    // straight to the walk.
    if constexpr (requires { a.isSameListAs(b); }) {
        if (a.isSameListAs(b))
            return true;
    }
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (idOf(a[i]) != idOf(b[i]))
            return false;
    }
    return true;
}

std::optional<qint64> prescriptionId(const PrescriptionWithDetails& row)
{
    return row.prescription.id;
}
std::optional<qint64> invoiceId(const Invoice& invoice)
{
    return invoice.id;
}
std::optional<qint64> transactionId(const BankTransaction& transaction)
{
    return transaction.id;
}

QString text(const std::optional<QString>& value)
{
    return value ? *value : u"null"_s;
}

// A QSet has no fixed order, so the values are sorted to give equal sets the same text.
QString setText(const QSet<QString>& values)
{
    QStringList sorted(values.begin(), values.end());
    sorted.sort();
    return u"{"_s + sorted.join(u", "_s) + u"}"_s;
}

QString yes(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// "updated" as the integer of its text form; 0 when missing or no integer.
qint64 updatedCount(const Row& answer)
{
    if (!answer.is_object() || !answer.contains("updated"))
        return 0;
    return integerOfTextForm(answer["updated"]).value_or(0);
}

// Built outside the coroutines: g++ 12 fails on a braced temporary in the expression of a co_await.
Row exportedFields(const QString& exportedAt)
{
    return Row{{"datev_exported_at", exportedAt.toStdString()}};
}

// The function takes a list of ids even for one invoice: id 42 with the reason " bar " gives
// {"invoice_ids":[42],"payment_reason":"bar"}.
Row markPaidBody(qint64 invoiceId, const QString& reason)
{
    return Row{{"invoice_ids", Row::array({invoiceId})}, {"payment_reason", reason.trimmed().toStdString()}};
}

// Tells whether two lists hold the same invoices in the same order, and whether their totals agree
// as well. Lists of different length agree in neither.
SameInvoiceKeys sameInvoiceKeys(const std::vector<Invoice>& a, const std::vector<Invoice>& b)
{
    if (a.size() != b.size())
        return {false, false};
    SameInvoiceKeys same;
    for (std::size_t i = 0; i < a.size() && same.ids; ++i) {
        same.ids = a[i].id == b[i].id;
        same.totals = same.totals && a[i].totalCents == b[i].totalCents;
    }
    // The loop stops at the first differing id, so totals may still be true for rows it never
    // reached. They count only when all ids agree.
    same.totals = same.totals && same.ids;
    return same;
}

// Invoices without an id are left out, because the seen state is kept by id.
QList<qint64> idsOf(const PickedRows<Invoice>& invoices)
{
    QList<qint64> ids;
    for (const Invoice& invoice : invoices) {
        if (invoice.id)
            ids.append(*invoice.id);
    }
    return ids;
}

// An exception_ptr can only be looked into by throwing it again. It must not be null, which holds
// for the callers here, as they pass current_exception() from inside a handler.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unbekannter Fehler"_s;
    }
}

} // namespace

QString toString(InvoiceTabKind kind)
{
    switch (kind) {
    case InvoiceTabKind::abrechenbar: return u"InvoiceTabKind.abrechenbar"_s;
    case InvoiceTabKind::gkv: return u"InvoiceTabKind.gkv"_s;
    case InvoiceTabKind::warten: return u"InvoiceTabKind.warten"_s;
    case InvoiceTabKind::abgeschlossen: return u"InvoiceTabKind.abgeschlossen"_s;
    case InvoiceTabKind::kontoeingaenge: return u"InvoiceTabKind.kontoeingaenge"_s;
    case InvoiceTabKind::einstellungen: return u"InvoiceTabKind.einstellungen"_s;
    }
    return {};
}

// Built once and handed out by reference. It also serves as the view model's tab list until the
// screen sets the visible kinds.
const QList<InvoiceTabKind>& allInvoiceTabKinds()
{
    static const QList<InvoiceTabKind> kinds = {InvoiceTabKind::abrechenbar,   InvoiceTabKind::gkv,
                                                InvoiceTabKind::warten,        InvoiceTabKind::abgeschlossen,
                                                InvoiceTabKind::kontoeingaenge, InvoiceTabKind::einstellungen};
    return kinds;
}

// Rows and office are compared by id only, so a changed amount or name does not show in them; the
// revision does that. Code that replaces row contents under the same ids has to raise the
// revision, or the old and the new state compare equal.
bool InvoiceState::operator==(const InvoiceState& o) const
{
    const auto sameOffice = [&] {
        if (office.has_value() != o.office.has_value())
            return false;
        return !office || office->id == o.office->id;
    };
    return revision == o.revision && isLoading == o.isLoading && sameOffice() && selectedTabIndex == o.selectedTabIndex
           && showExportedInvoices == o.showExportedInvoices && showPaidSectionFilter == o.showPaidSectionFilter
           && isExportingDatev == o.isExportingDatev
           && sameIds(completedPrescriptions.rows(), o.completedPrescriptions.rows(), prescriptionId)
           && sameIds(openInvoices, o.openInvoices, invoiceId) && sameIds(paidInvoices, o.paidInvoices, invoiceId)
           && sameIds(bankTransactions.rows(), o.bankTransactions.rows(), transactionId) && completedSortCol == o.completedSortCol
           && completedSortAsc == o.completedSortAsc && openSortCol == o.openSortCol && openSortAsc == o.openSortAsc
           && paidSortCol == o.paidSortCol && paidSortAsc == o.paidSortAsc && bankSortCol == o.bankSortCol
           && bankSortAsc == o.bankSortAsc && showBankTransactionStatusFilter == o.showBankTransactionStatusFilter
           && selectedBankTransactionStatuses == o.selectedBankTransactionStatuses
           && showAbrechenbarSectionFilter == o.showAbrechenbarSectionFilter
           && showWaitingPaymentSectionFilter == o.showWaitingPaymentSectionFilter
           && selectedBillableReasons == o.selectedBillableReasons && selectedInvoiceStatuses == o.selectedInvoiceStatuses;
}

// The lists appear only as their lengths, while the filter sets are written out in sorted order.
QString InvoiceState::toString() const
{
    const QString officeText =
        office ? u"Office(id: "_s + (office->id ? QString::number(*office->id) : u"null"_s) + u")"_s : u"null"_s;
    return u"InvoiceState(isLoading: "_s + yes(isLoading) + u", office: "_s + officeText
           + u", selectedTabIndex: "_s + QString::number(selectedTabIndex) + u", showExportedInvoices: "_s
           + yes(showExportedInvoices) + u", showPaidSectionFilter: "_s + yes(showPaidSectionFilter)
           + u", isExportingDatev: "_s + yes(isExportingDatev) + u", completedPrescriptions: "_s
           + QString::number(completedPrescriptions.size()) + u", openInvoices: "_s
           + QString::number(openInvoices.size()) + u", paidInvoices: "_s + QString::number(paidInvoices.size())
           + u", bankTransactions: "_s + QString::number(bankTransactions.size()) + u", completedSortCol: "_s
           + text(completedSortCol) + u", completedSortAsc: "_s + yes(completedSortAsc) + u", openSortCol: "_s
           + text(openSortCol) + u", openSortAsc: "_s + yes(openSortAsc) + u", paidSortCol: "_s + text(paidSortCol)
           + u", paidSortAsc: "_s + yes(paidSortAsc) + u", bankSortCol: "_s + text(bankSortCol) + u", bankSortAsc: "_s
           + yes(bankSortAsc) + u", showBankTransactionStatusFilter: "_s + yes(showBankTransactionStatusFilter)
           + u", selectedBankTransactionStatuses: "_s + setText(selectedBankTransactionStatuses)
           + u", showAbrechenbarSectionFilter: "_s + yes(showAbrechenbarSectionFilter)
           + u", showWaitingPaymentSectionFilter: "_s + yes(showWaitingPaymentSectionFilter)
           + u", selectedBillableReasons: "_s + setText(selectedBillableReasons) + u", selectedInvoiceStatuses: "_s
           + setText(selectedInvoiceStatuses) + u")"_s;
}

QDebug operator<<(QDebug debug, const InvoiceState& state)
{
    // Restores the stream's quoting when the function returns, so noquote() does not affect what
    // the caller prints next.
    QDebugStateSaver saver(debug);
    debug.noquote() << state.toString();
    return debug;
}

// The base class is initialised before the members, so toasts is read from the parameter before
// the next line moves the parameter away.
InvoiceViewModel::InvoiceViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<InvoiceState>(InvoiceState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      searchController_(std::make_shared<TextController>()),
      tabKinds_(allInvoiceTabKinds())
{
    listenToSources();
    connect(searchController_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
}

// The controller is shared and the router belongs to others, so both may outlive this object.
// Disconnecting here stops their signals before the members are destroyed; QObject's own cleanup
// would come only after that.
InvoiceViewModel::~InvoiceViewModel()
{
    if (searchController_)
        searchController_->disconnect(this);
    if (router_)
        router_->disconnect(this);
}

DateTime InvoiceViewModel::now() const
{
    return DateTime::now(*dependencies_.clock);
}

// Subscribes to the sources once, from the constructor. They may emit in any order, so each
// callback works with whatever part of data_ has arrived so far.
void InvoiceViewModel::listenToSources()
{
    listenTo(
        dependencies_.prescriptions,
        [this](const std::vector<PrescriptionWithDetails>& rows) {
            data_.prescriptions.clear();
            searchTexts_.clear();
            for (const PrescriptionWithDetails& row : rows) {
                if (!row.prescription.deleted)
                    data_.prescriptions.push_back(row);
            }
            // The index has to match the new rows before they are bucketed.
            data_.reindex();
            bucketPrescriptionsNow();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Rezepte."_s); });
    // Only the fact of a change matters here, the emitted id is not used: appointments are not
    // kept in data_ but feed the statutory count.
    listenTo(
        dependencies_.appointmentChanges, [this](const qint64&) { scheduleGkvRecount(); },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Termine."_s); });
    listenTo(
        dependencies_.invoices,
        [this](const std::vector<Invoice>& invoices) {
            // The prepared search texts were worked out from data_ and would still describe the
            // old invoices.
            searchTexts_.clear();
            // Written over the rows of the list before last, in one pass, which also tells whether the new
            // rows have that list's ids and totals.
            std::vector<Invoice> live = retiredInvoices_.reclaim();
            // Number of recycled rows. Positions below it are overwritten in place, later ones are
            // appended.
            const std::size_t before = live.size();
            live.reserve(invoices.size());
            std::size_t count = 0;
            SameInvoiceKeys asBeforeLast;
            for (const Invoice& invoice : invoices) {
                if (invoice.deleted)
                    continue;
                // The comparison has to come before the assignment, which overwrites the old row.
                if (count < before) {
                    Invoice& row = live[count];
                    asBeforeLast.ids = asBeforeLast.ids && row.id == invoice.id;
                    asBeforeLast.totals = asBeforeLast.totals && row.totalCents == invoice.totalCents;
                    row = invoice;
                } else {
                    live.push_back(invoice);
                }
                ++count;
            }
            // Cuts off recycled rows beyond the new list, as when 10 old rows were reused for 8
            // invoices.
            live.resize(count);
            // The loop compares only rows that exist on both sides. With 3 recycled rows and 2 new
            // ones both pairs may match, yet the lists differ; with nothing recycled no pair was
            // compared at all.
            if (count != before || before == 0)
                asBeforeLast = {false, false};
            asBeforeLast.totals = asBeforeLast.totals && asBeforeLast.ids;
            // The list before last matched the last one: matching it, the new rows match the last one too.
            // Otherwise the two lists are compared row by row.
            SameInvoiceKeys same = sameAsBefore_;
            // Take lists A, B and now C: sameAsBefore_ says whether A matched B, asBeforeLast
            // whether A matches C. If both hold, B matches C without another walk.
            same.ids = same.ids && asBeforeLast.ids;
            same.totals = same.totals && asBeforeLast.totals;
            if (!same.ids || !same.totals)
                same = sameInvoiceKeys(data_.invoices, live);
            sameAsBefore_ = same;
            // The candidates are stored by position in data_.invoices and the bank count is worked
            // out against the invoices, so neither may survive a change of order or totals.
            if (!same.totals) {
                bankRedCount_.reset();
                redCandidateAt_.clear();
            }
            // Keeps the outgoing list so that the next emission can write over its rows; this has
            // to happen before data_.invoices is replaced.
            retiredInvoices_ = data_.invoices;
            data_.invoices = std::move(live);
            // With the same ids in the same order every row is still at its old position, so the
            // index stays valid.
            if (!same.ids)
                data_.reindex();
            // Rebuilt even when the ids are unchanged, and before the bucketing below, because the
            // contents of the rows may differ.
            rebuildBilledPrescriptionIds(data_);
            bucketInvoicesNow();
            bucketPrescriptionsNow();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Rechnungen."_s); });
    // Patients are looked up by id, so those without one are skipped. The lists are not bucketed
    // again; the raised revision alone makes the state count as changed, so that new names are
    // shown.
    listenTo(dependencies_.patients, [this](const std::vector<Patient>& patients) {
        data_.patients.clear();
        searchTexts_.clear();
        for (const Patient& patient : patients) {
            if (patient.id)
                data_.patients.insert(*patient.id, patient);
        }
        update([](InvoiceState& s) {
            s.isLoading = false;
            ++s.revision;
        });
    });
    listenTo(
        dependencies_.bankTransactions,
        [this](const std::vector<BankTransaction>& rows) {
            // Assigned amounts are kept twice: over all bookings for the invoices, and below over
            // the listed ones only, for the count of red bookings.
            data_.assignedCents = assignedCentsByInvoiceId(rows);
            std::vector<BankTransaction> listed = listedBankTransactions(rows);
            listedAssignedCents_ = assignedCentsByInvoiceId(listed);
            bankRedCount_.reset();
            redCandidateAt_.clear();
            // Until a column is chosen, the rows keep the order listedBankTransactions gives them.
            if (state().bankSortCol)
                ::sortBankTransactions(data_, listed, *state().bankSortCol, state().bankSortAsc);
            update([&](InvoiceState& s) {
                s.isLoading = false;
                s.bankTransactions = std::move(listed);
                ++s.revision;
            });
            // Has to follow the update, because the count reads the bookings from the state.
            recountRed();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Kontoeingänge."_s); });
    listenTo(
        dependencies_.sentEmails,
        [this](const std::vector<SentEmail>& emails) {
            data_.sendDates = sendDatesFrom(emails);
            // The candidates may have been judged with the old send dates, so all of them are
            // judged again.
            redCandidateAt_.clear();
            bucketPrescriptionsNow();
            bucketInvoicesNow();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Nachrichten."_s); });
    listenTo(
        dependencies_.office,
        [this](const std::optional<Office>& office) {
            data_.office = office;
            // The revision is not raised here; bucketPrescriptionsNow below does that, which also
            // covers changed settings of the same office.
            update([&](InvoiceState& s) {
                s.isLoading = false;
                s.office = office;
            });
            if (office && office->id)
                detach(loadBankSyncState(*office->id));
            bucketPrescriptionsNow();
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Fehler beim Laden der Rechnungseinstellungen."_s);
        });
    listenTo(dependencies_.seenState, [this](const InvoiceSeenStateSnapshot& snapshot) {
        // The seen marks are not part of the state, so the listeners have to be told explicitly
        // that the badges may have changed.
        seen_ = snapshot;
        notifyListeners();
    });
    listenTo(dependencies_.permissions, [this](const OfficePermissions& permissions) {
        const bool can = permissions.can(OfficePermission::officeSettings);
        // Other permissions may change often or not at all; only the settings right affects this
        // view model, so an unchanged value is not announced.
        if (can == canEditSettings_)
            return;
        canEditSettings_ = can;
        notifyListeners();
    });
}

// Buckets and sorts a local list with the chosen column and moves it into the state in one update,
// so no unsorted list is ever visible. Every call also schedules the statutory recount.
void InvoiceViewModel::bucketPrescriptionsNow()
{
    std::vector<PrescriptionWithDetails> billable = bucketPrescriptions(data_, now());
    sortPrescriptions(data_, billable, state().completedSortCol, state().completedSortAsc);
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.completedPrescriptions = std::move(billable);
        ++s.revision;
    });
    scheduleGkvRecount();
}

// Works out both invoice lists for one moment in time, so an invoice cannot be judged by two
// different clocks. The red count comes last because it reads the open list from the state.
void InvoiceViewModel::bucketInvoicesNow()
{
    const DateTime current = now();
    InvoiceLists buckets = sortedInvoiceBuckets(data_, current, {state().openSortCol, state().openSortAsc},
                                                {state().paidSortCol, state().paidSortAsc});
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.openInvoices = std::move(buckets.open);
        s.paidInvoices = std::move(buckets.closed);
        ++s.revision;
    });
    recountRed();
}

// Counts the red open invoices and red bank bookings for the badges and tells the listeners only
// when one of the numbers has changed. It skips most of the work through two caches, which their
// sources have to clear: redCandidateAt_ for rows that cannot be red, and bankRedCount_.
void InvoiceViewModel::recountRed()
{
    const DateTime current = now();
    int red = 0;
    const PickedRows<Invoice>& open = state().openInvoices;
    // The picks are positions in the list they were taken from, so they may index the cache only
    // while that list is still data_.invoices.
    const bool byPlace = open.all().isSameListAs(data_.invoices);
    // Adds unknown cells for new positions and leaves known ones as they are; after a clear() all
    // of them are unknown.
    if (byPlace)
        redCandidateAt_.resize(data_.invoices.size(), kUnknown);
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (byPlace) {
            // Known from an earlier count: the row is not read at all.
            qint8& candidate = redCandidateAt_[open.picks()[i]];
            // This first judgement takes no time and can therefore be kept between counts.
            if (candidate == kUnknown)
                candidate = invoiceStatusPillMayBeRed(data_, open[i]) ? 1 : 0;
            if (candidate == 0)
                continue;
        }
        // The final judgement depends on the current time, so it is repeated at each count for the
        // rows that may be red.
        if (invoiceStatusPillIsRed(data_, open[i], current))
            ++red;
    }
    // Kept until the bookings, the invoice ids or the invoice totals change.
    if (!bankRedCount_)
        bankRedCount_ = countRedBankTransactions(state().bankTransactions, data_.invoices, listedAssignedCents_);
    const int redBank = *bankRedCount_;
    if (red == redOpenInvoiceCount_ && redBank == redBankTransactionCount_)
        return;
    redOpenInvoiceCount_ = red;
    redBankTransactionCount_ = redBank;
    notifyListeners();
}

// False while no office is loaded, so no warning shows up during the start. A value of blanks only
// counts as missing.
bool InvoiceViewModel::ikMissing() const
{
    const std::optional<Office>& office = state().office;
    return office && (!office->ik || office->ik->trimmed().isEmpty());
}

void InvoiceViewModel::refreshGkvBillable()
{
    scheduleGkvRecount();
}

// Starts the timer unless one is already waiting. Calls in the meantime are covered by that run,
// which reads the data only when it starts.
void InvoiceViewModel::scheduleGkvRecount()
{
    if (gkvRecountScheduled_ || disposedHere_)
        return;
    gkvRecountScheduled_ = true;
    gkvTimer_ = dependencies_.scheduler->singleShot(kGkvRecountDelay, [this] { detach(runGkvRecount()); });
}

QCoro::Task<void> InvoiceViewModel::runGkvRecount()
{
    // Cleared before the first suspension, so a change that arrives while the computation runs
    // schedules another recount instead of being lost.
    gkvRecountScheduled_ = false;
    if (disposedHere_)
        co_return;
    if (!gkvEnabled()) {
        // Switching the statutory billing off resets the counts; the check avoids a notification
        // when they are already zero.
        if (gkvReadyCount_ != 0 || gkvReadyTotalCents_ != 0 || gkvBlockedCount_ != 0) {
            gkvReadyCount_ = 0;
            gkvReadyTotalCents_ = 0;
            gkvBlockedCount_ = 0;
            notifyListeners();
        }
        co_return;
    }
    if (!dependencies_.computeGkvBillable)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    try {
        const std::vector<GkvBillablePrescription> results = co_await dependencies_.computeGkvBillable();
        // The object may have been destroyed or disposed during the await, so this has to be
        // checked before any member is read.
        if (!alive || disposedHere_)
            co_return;
        int ready = 0;
        qint64 total = 0;
        for (const GkvBillablePrescription& result : results) {
            if (result.isReady()) {
                ++ready;
                total += result.totalCents();
            }
        }
        // Whatever is not ready is blocked: of 5 results with 3 ready, 2 are blocked.
        const int blocked = static_cast<int>(results.size()) - ready;
        if (ready == gkvReadyCount_ && total == gkvReadyTotalCents_ && blocked == gkvBlockedCount_)
            co_return;
        gkvReadyCount_ = ready;
        gkvReadyTotalCents_ = total;
        gkvBlockedCount_ = blocked;
        notifyListeners();
    } catch (...) {
        // The failure goes to the log only, and the badge keeps its last counts.
        if (!alive)
            co_return;
        devLog(u"❌ GKV-Banner-Berechnung fehlgeschlagen: "_s + errorText(std::current_exception()));
    }
}

// Loads the state of the bank fetch once per office id. The id is remembered before the await, so
// further emissions of the same office do not start a second load while the first is under way.
QCoro::Task<void> InvoiceViewModel::loadBankSyncState(qint64 officeId)
{
    if (bankStateOfficeId_ == officeId || !dependencies_.loadBankSyncState)
        co_return;
    bankStateOfficeId_ = officeId;
    const LifeGuard::Token alive = lifeToken();
    try {
        const std::optional<BankSyncState> row = co_await dependencies_.loadBankSyncState(officeId);
        if (!alive)
            co_return;
        // Values of a previous office are cleared first. A missing row, a missing time or one that
        // cannot be parsed then leaves the fetch time empty.
        data_.bankLastFetchedAt.reset();
        data_.bankLastFetchFailed = false;
        if (row) {
            if (row->lastFetchedAt) {
                if (const std::optional<DateTime> parsed = DateTime::tryParse(*row->lastFetchedAt))
                    data_.bankLastFetchedAt = parsed->toLocal();
            }
            // An empty or blank error text means that the last fetch went well.
            data_.bankLastFetchFailed = row->lastError && !row->lastError->trimmed().isEmpty();
        }
    } catch (...) {
        if (!alive)
            co_return;
    }
    recountRed();
    // The fetch state lies in data_, outside the state, and recountRed speaks up only when a
    // number changes; hence the explicit notification.
    notifyListeners();
}

void InvoiceViewModel::setTabKinds(QList<InvoiceTabKind> kinds)
{
    tabKinds_ = std::move(kinds);
}

// An index outside the visible tabs answers abrechenbar, for example index 5 while only 4 tabs are
// shown.
InvoiceTabKind InvoiceViewModel::tabKindAt(int index) const
{
    if (index < 0 || index >= tabKinds_.size())
        return InvoiceTabKind::abrechenbar;
    return tabKinds_[index];
}

void InvoiceViewModel::setSelectedTabIndex(int index)
{
    if (index == state().selectedTabIndex)
        return;
    // Marks the tab being left, not the one being opened, so new entries keep their mark for as
    // long as the user looks at them. It has to run before the index changes.
    markTabSeen(tabKindAt(state().selectedTabIndex));
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.selectedTabIndex = index;
    });
}

// Reports the ids of a tab's current rows as seen, without waiting for the result. The badges
// change only when the seen state source emits its new snapshot. A missing callback skips the tab.
void InvoiceViewModel::markTabSeen(InvoiceTabKind kind)
{
    switch (kind) {
    case InvoiceTabKind::abrechenbar:
        if (dependencies_.markAbrechenbarSeen)
            detach(dependencies_.markAbrechenbarSeen(QList<qint64>(data_.completeIds.begin(), data_.completeIds.end()),
                                                     QList<qint64>(data_.staleIds.begin(), data_.staleIds.end())));
        break;
    case InvoiceTabKind::warten:
        if (dependencies_.markOpenInvoicesSeen)
            detach(dependencies_.markOpenInvoicesSeen(idsOf(state().openInvoices)));
        break;
    case InvoiceTabKind::abgeschlossen:
        if (dependencies_.markPaidInvoicesSeen)
            detach(dependencies_.markPaidInvoicesSeen(idsOf(state().paidInvoices)));
        break;
    // The remaining tabs keep no seen state.
    default:
        break;
    }
}

void InvoiceViewModel::markCurrentTabSeen()
{
    markTabSeen(tabKindAt(state().selectedTabIndex));
}

// Without a router there is no other tab to be on, so the invoice tab counts as active.
bool InvoiceViewModel::invoiceTabActive() const
{
    return !router_ || router_->activeMainRoute() == kInvoiceRoute;
}

void InvoiceViewModel::attachMainTabsRouter(MainTabsRouter* router)
{
    if (router == router_)
        return;
    if (router_)
        router_->disconnect(this);
    router_ = router;
    // Remembered at once, so that the first route change can be recognised as leaving the tab.
    invoiceTabWasActive_ = invoiceTabActive();
    if (router_)
        connect(router_, &MainTabsRouter::mainRouteChanged, this, &InvoiceViewModel::onMainRouteChanged);
}

void InvoiceViewModel::onMainRouteChanged()
{
    const bool active = invoiceTabActive();
    // Acts only on the step from active to inactive; changes between other main tabs mark nothing.
    if (invoiceTabWasActive_ && !active) {
        // Covers the six kinds there are. With fewer tabs visible, the surplus indexes become
        // abrechenbar in tabKindAt and merely repeat that marking with the same ids.
        for (int index = 0; index <= 5; ++index)
            markTabSeen(tabKindAt(index));
    }
    invoiceTabWasActive_ = active;
}

// Stale and completed prescriptions have separate seen sets. One that was seen as stale therefore
// counts as new again once it is billable for another reason.
bool InvoiceViewModel::isBillablePrescriptionNew(const PrescriptionWithDetails& row) const
{
    switch (billableReasonFor(data_, row)) {
    case BillableReason::stale:
    case BillableReason::patientRequest:
    case BillableReason::staleOrphan:
        return isStalePrescriptionNew(row);
    default:
        return isCompletedPrescriptionNew(row);
    }
}

// A row without an id is never new, since it could not be marked as seen either; the checks below
// follow the same rule.
bool InvoiceViewModel::isCompletedPrescriptionNew(const PrescriptionWithDetails& row) const
{
    return row.prescription.id && !seen_.abrechenbarCompleted.contains(*row.prescription.id);
}

bool InvoiceViewModel::isStalePrescriptionNew(const PrescriptionWithDetails& row) const
{
    return row.prescription.id && !seen_.abrechenbarStale.contains(*row.prescription.id);
}

bool InvoiceViewModel::isOpenInvoiceNew(const Invoice& invoice) const
{
    return invoice.id && !seen_.waitingForPaymentOpenInvoices.contains(*invoice.id);
}

bool InvoiceViewModel::isPaidInvoiceNew(const Invoice& invoice) const
{
    return invoice.id && !seen_.completedPaidInvoices.contains(*invoice.id);
}

// Chooses the one badge a tab can carry. Problems come as an error badge and outrank unseen
// entries, which come as a success badge; a success count of 0 gives no badge.
std::optional<MainNavBadge> InvoiceViewModel::badgeForTab(InvoiceTabKind kind) const
{
    const auto success = [](int count) {
        return count > 0 ? std::optional<MainNavBadge>(MainNavBadge{MainNavBadgeTone::success, count, std::nullopt})
                         : std::nullopt;
    };
    const auto error = [](int count) {
        return std::optional<MainNavBadge>(MainNavBadge{MainNavBadgeTone::error, count, std::nullopt});
    };
    const auto unseen = [](const auto& ids, const QSet<qint64>& seenIds) {
        int count = 0;
        for (qint64 id : ids) {
            if (!seenIds.contains(id))
                ++count;
        }
        return count;
    };
    switch (kind) {
    case InvoiceTabKind::abrechenbar: {
        // Unseen stale prescriptions come first and the two counts are not added: 2 stale and 3
        // completed ones give 2, not 5.
        const int stale = unseen(data_.staleIds, seen_.abrechenbarStale);
        if (stale > 0)
            return success(stale);
        return success(unseen(data_.completeIds, seen_.abrechenbarCompleted));
    }
    case InvoiceTabKind::gkv:
        // A missing number hides the count of ready prescriptions, so the badge points to the
        // problem first. The 1 stands for this one problem, not for a number of rows.
        if (gkvEnabled() && ikMissing())
            return error(1);
        return success(gkvReadyCount_);
    case InvoiceTabKind::warten:
        // Red invoices count whether seen or not: 2 red and 4 unseen ones give an error badge with
        // 2.
        if (redOpenInvoiceCount_ > 0)
            return error(redOpenInvoiceCount_);
        return success(unseen(idsOf(state().openInvoices), seen_.waitingForPaymentOpenInvoices));
    case InvoiceTabKind::abgeschlossen: {
        // What the list shows: exported invoices only with their filter on.
        QList<qint64> listed;
        for (const Invoice& invoice : state().paidInvoices) {
            if (invoice.id && (state().showExportedInvoices || !invoice.datevExportedAt))
                listed.append(*invoice.id);
        }
        return success(unseen(listed, seen_.completedPaidInvoices));
    }
    case InvoiceTabKind::kontoeingaenge:
        if (redBankTransactionCount_ > 0)
            return error(redBankTransactionCount_);
        return std::nullopt;
    case InvoiceTabKind::einstellungen:
        return std::nullopt;
    }
    return std::nullopt;
}

// Sorts a copy and stores the column with it, so that the next bucketing keeps the order. The
// revision need not rise: another order or column already makes the states unequal.
void InvoiceViewModel::sortCompletedPrescriptions(const QString& column, bool ascending)
{
    std::vector<PrescriptionWithDetails> rows = state().completedPrescriptions;
    sortPrescriptions(data_, rows, column, ascending);
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.completedPrescriptions = std::move(rows);
        s.completedSortCol = column;
        s.completedSortAsc = ascending;
    });
}

// sortInvoices answers a new selection of rows, which replaces the old one; the time is passed
// along for columns whose order depends on it.
void InvoiceViewModel::sortOpenInvoices(const QString& column, bool ascending)
{
    PickedRows<Invoice> rows = sortInvoices(data_, state().openInvoices, column, ascending, now());
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.openInvoices = std::move(rows);
        s.openSortCol = column;
        s.openSortAsc = ascending;
    });
}

void InvoiceViewModel::sortPaidInvoices(const QString& column, bool ascending)
{
    PickedRows<Invoice> rows = sortInvoices(data_, state().paidInvoices, column, ascending, now());
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.paidInvoices = std::move(rows);
        s.paidSortCol = column;
        s.paidSortAsc = ascending;
    });
}

// Inside the class this method hides the free function of the same name, so the call below needs
// the leading colons.
void InvoiceViewModel::sortBankTransactions(const QString& column, bool ascending)
{
    std::vector<BankTransaction> rows = state().bankTransactions;
    ::sortBankTransactions(data_, rows, column, ascending);
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.bankTransactions = std::move(rows);
        s.bankSortCol = column;
        s.bankSortAsc = ascending;
    });
}

void InvoiceViewModel::toggleAbrechenbarSectionFilter()
{
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.showAbrechenbarSectionFilter = !s.showAbrechenbarSectionFilter;
    });
}

void InvoiceViewModel::toggleWaitingPaymentSectionFilter()
{
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.showWaitingPaymentSectionFilter = !s.showWaitingPaymentSectionFilter;
    });
}

void InvoiceViewModel::togglePaidSectionFilter()
{
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.showPaidSectionFilter = !s.showPaidSectionFilter;
    });
}

void InvoiceViewModel::toggleBankTransactionStatusFilter()
{
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.showBankTransactionStatusFilter = !s.showBankTransactionStatusFilter;
    });
}

// Sets the given value rather than flipping it, so repeating a call changes nothing. The value
// also decides which invoices the badge of the closed tab counts.
void InvoiceViewModel::toggleShowExportedInvoices(bool value)
{
    update([&](InvoiceState& s) {
        s.isLoading = false;
        s.showExportedInvoices = value;
    });
}

namespace {

// Follows the state of the checkbox instead of flipping the entry, so a repeated signal does no
// harm.
void toggleKey(QSet<QString>& set, const QString& key, bool selected)
{
    if (selected)
        set.insert(key);
    else
        set.remove(key);
}

} // namespace

void InvoiceViewModel::toggleBillableReasonFilter(const QString& key, bool selected)
{
    update([&](InvoiceState& s) {
        s.isLoading = false;
        toggleKey(s.selectedBillableReasons, key, selected);
    });
}

void InvoiceViewModel::toggleInvoiceStatusFilter(const QString& label, bool selected)
{
    update([&](InvoiceState& s) {
        s.isLoading = false;
        toggleKey(s.selectedInvoiceStatuses, label, selected);
    });
}

void InvoiceViewModel::toggleBankTransactionStatus(const QString& key, bool selected)
{
    update([&](InvoiceState& s) {
        s.isLoading = false;
        toggleKey(s.selectedBankTransactionStatuses, key, selected);
    });
}

// Adds the key to the chosen statuses without dropping others, and opens the filter area so that
// the changed selection can be seen.
void InvoiceViewModel::revealChargebacks()
{
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.selectedBankTransactionStatuses.insert(u"reversal"_s);
        s.showBankTransactionStatusFilter = true;
    });
}

bool InvoiceViewModel::hasHiddenChargebacks() const
{
    return ::hasHiddenChargebacks(state().bankTransactions, state().selectedBankTransactionStatuses);
}

std::vector<BankTransaction> InvoiceViewModel::chargebackTransactions() const
{
    return ::chargebackTransactions(state().bankTransactions);
}

std::vector<PrescriptionWithDetails>
InvoiceViewModel::filterPrescriptions(const std::vector<PrescriptionWithDetails>& rows) const
{
    return ::filterPrescriptions(data_, rows, state().selectedBillableReasons, searchQuery(searchController_->text()));
}

// Answers the search texts of a list of the state, building them at the first search and reusing
// them for each further keystroke. The pointer leads into searchTexts_ and is valid only until
// that cache changes.
const std::vector<QString>* InvoiceViewModel::preparedSearchTexts(const PickedRows<Invoice>& rows) const
{
    for (const ListSearchTexts& prepared : searchTexts_) {
        if (prepared.rows.isSameListAs(rows))
            return &prepared.texts;
    }
    // Texts are kept only for the two lists of the state; for any other list the caller goes on
    // without prepared ones.
    if (!rows.isSameListAs(state().openInvoices) && !rows.isSameListAs(state().paidInvoices))
        return nullptr;
    // Texts of lists the state no longer holds are of no use any more.
    std::erase_if(searchTexts_, [&](const ListSearchTexts& prepared) {
        return !prepared.rows.isSameListAs(state().openInvoices) && !prepared.rows.isSameListAs(state().paidInvoices);
    });
    searchTexts_.push_back({rows, invoiceSearchTexts(data_, rows)});
    return &searchTexts_.back().texts;
}

std::vector<Invoice> InvoiceViewModel::filterInvoices(const PickedRows<Invoice>& rows, bool applyStatusFilter) const
{
    const QString query = searchQuery(searchController_->text());
    // Without a query no texts are prepared, so the work is spared until someone searches.
    return ::filterInvoices(data_, rows, state().selectedInvoiceStatuses, applyStatusFilter, query, now(),
                            query.isEmpty() ? nullptr : preparedSearchTexts(rows));
}

std::vector<BankTransaction> InvoiceViewModel::filterBankTransactions(const std::vector<BankTransaction>& rows) const
{
    return ::filterBankTransactions(data_, rows, state().selectedBankTransactionStatuses,
                                    searchQuery(searchController_->text()));
}

// Answers true only when the backend confirms the change. Nothing is changed in the lists here;
// they follow once the invoice source emits. After the view model is gone it answers false without
// a message.
QCoro::Task<bool> InvoiceViewModel::markInvoicePaidManually(Invoice invoice, QString reason)
{
    if (!invoice.id || !dependencies_.invoke)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const QString failure = u"Rechnung konnte nicht manuell als bezahlt markiert werden."_s;
    try {
        const FunctionResponse answer =
            co_await dependencies_.invoke(u"mark_invoices_paid"_s, markPaidBody(*invoice.id, reason));
        if (!alive)
            co_return false;
        // Both conditions are needed: an answer of {"ok":true,"updated":0} ran without an error
        // but changed no invoice, and is reported as a failure.
        const bool ok = answer.data.is_object() && answer.data.value("ok", Row(false)) == Row(true)
                        && updatedCount(answer.data) > 0;
        if (ok) {
            toastService().logInfo(dialogParent(), u"Rechnung wurde manuell als bezahlt markiert."_s);
            co_return true;
        }
        toastService().logError(dialogParent(), failure);
        co_return false;
    } catch (...) {
        if (!alive)
            co_return false;
        devLog(u"❌ markInvoicePaidManually: "_s + errorText(std::current_exception()));
        toastService().logError(dialogParent(), failure);
        co_return false;
    }
}

// Asks first and closes only on a yes; without a dialog callback nothing happens. The row is taken
// by value because the lists may be replaced while the dialog is open.
QCoro::Task<void> InvoiceViewModel::confirmCloseWithoutInvoice(PrescriptionWithDetails row)
{
    if (!dependencies_.confirmCloseWithoutInvoice)
        co_return;
    const Patient* patient = patientForPrescription(data_, row);
    // The name is copied before the await, because the patient pointer leads into data_, which a
    // new emission can rebuild.
    const QString name = patient ? patient->formattedName() : u"diesen Patienten"_s;
    const LifeGuard::Token alive = lifeToken();
    const bool confirmed = co_await dependencies_.confirmCloseWithoutInvoice(name);
    if (!alive || !confirmed)
        co_return;
    co_await closeWithoutInvoice(std::move(row));
}

// Writes a copy of the prescription with the closing time set. An exception and an answer of false
// lead to the same error message, and the list changes only when the prescriptions are emitted
// again.
QCoro::Task<void> InvoiceViewModel::closeWithoutInvoice(PrescriptionWithDetails row)
{
    if (!row.prescription.id || !dependencies_.updatePrescription)
        co_return;
    Prescription closed = row.prescription;
    closed.billingClosedAt = now().toLocal();
    const LifeGuard::Token alive = lifeToken();
    bool written = false;
    try {
        written = co_await dependencies_.updatePrescription(std::move(closed));
    } catch (...) {
        written = false;
    }
    if (!alive)
        co_return;
    if (written)
        toastService().logInfo(dialogParent(), u"Rezept ohne Rechnung abgeschlossen."_s);
    else
        toastService().logError(dialogParent(), u"Rezept konnte nicht abgeschlossen werden."_s);
}

// Collects the closed invoices not exported yet, adds booked dunning fees, saves one file per year
// and marks the invoices of each saved file. Invoices without a booking are set aside and named in
// the closing message.
QCoro::Task<void> InvoiceViewModel::exportDatev()
{
    // Only one export runs at a time. Nothing suspends between this check and the setting of the
    // flag, so a second click cannot slip in between.
    if (state().isExportingDatev)
        co_return;
    std::vector<Invoice> candidates;
    // The invoices are copied, because the list in the state can be replaced while the export
    // waits for items, dialogs or updates.
    for (const Invoice& invoice : state().paidInvoices) {
        if (!invoice.deleted && !invoice.datevExportedAt)
            candidates.push_back(invoice);
    }
    if (candidates.empty()) {
        toastService().logInfo(dialogParent(), u"Alle abgeschlossenen Rechnungen sind bereits exportiert."_s);
        co_return;
    }
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.isExportingDatev = true;
    });
    const LifeGuard::Token alive = lifeToken();
    try {
        QList<DatevExportRow> rows;
        QList<Invoice> leftOut;
        for (const Invoice& invoice : candidates) {
            qint64 fees = 0;
            if (invoice.id && dependencies_.invoiceItems) {
                // A failed load concerns this invoice alone: it is logged, the fee stays 0 and the
                // export goes on with the next one.
                try {
                    const std::vector<InvoiceItem> items = co_await dependencies_.invoiceItems(*invoice.id);
                    fees = bookedDunningFeeCents(items);
                } catch (...) {
                    devLog(u"⚠️ Mahngebühr für Rechnung "_s + QString::number(*invoice.id) + u" nicht ermittelbar: "_s
                           + errorText(std::current_exception()));
                }
                if (!alive)
                    co_return;
            }
            DatevExportRow row{invoice, fees, patientNameForInvoice(data_, invoice)};
            // Nothing to book: no line in the file, named in the message.
            if (DatevExportService::hasBooking(row))
                rows.append(std::move(row));
            else
                leftOut << invoice;
        }
        const DatevNumbers numbers = DatevNumbers::of(state().office);
        // Each year gets its own file: invoices from 2023 and 2024 lead to two files, each saved
        // with its own call.
        const QList<DatevYearGroup> groups = DatevExportService::groupRowsByYear(rows);
        // Taken once, so all invoices of one export carry the same UTC time. The file name uses
        // the local date instead.
        const DateTime exportTime = now().toUtc();
        const QString exportText = exportTime.toIso8601String();
        const DateTime today = now().toLocal();
        const DatevExportService service(*dependencies_.clock);
        int exported = 0;
        int failed = 0;
        for (const DatevYearGroup& group : groups) {
            const QByteArray bytes = service.buildBookingBatchBytes(group.rows, numbers);
            // The year appears in title and file name only with several files, where it tells them
            // apart.
            const bool several = groups.size() > 1;
            const QString year = QString::number(group.year);
            const QString title = several ? u"DATEV-Export "_s + year + u" speichern"_s : u"DATEV-Export speichern"_s;
            const QString name = DatevExportService::fileName(today, several ? std::optional<QString>(year) : std::nullopt);
            const QStringList extensions{u"csv"_s}; // named: no braced temporary beside a co_await (g++ 12)
            const bool saved = co_await dependencies_.saveFile(title, name, extensions, bytes);
            if (!alive)
                co_return;
            // Stops the remaining years as well. Files saved before stay valid and their invoices
            // stay marked; those of the unsaved years are offered again at the next export.
            if (!saved)
                break;
            // Marking comes after saving: an invoice marked first would be missing from later
            // exports if its file was never written.
            for (const DatevExportRow& row : group.rows) {
                bool marked = false;
                if (row.invoice.id) {
                    try {
                        marked = co_await dependencies_.updateInvoiceFields(*row.invoice.id, exportedFields(exportText));
                    } catch (...) {
                        marked = false;
                    }
                }
                if (!alive)
                    co_return;
                if (!marked)
                    ++failed;
            }
            // Counts every invoice in the saved file, including those whose marking failed, so
            // failed is a part of exported.
            exported += static_cast<int>(group.rows.size());
        }
        // Once every file is saved, the invoices without a booking count as dealt with too, so that they
        // are not named again at every export.
        QStringList leftOutNumbers;
        for (const Invoice& invoice : leftOut) {
            leftOutNumbers << formatInvoiceNumber(invoice);
            // Invoices without a booking are marked only if no year was left out. When there was
            // nothing to book at all, 0 < 0 is false and they are marked too.
            if (exported < static_cast<int>(rows.size()) || !invoice.id)
                continue;
            bool marked = false;
            try {
                marked = co_await dependencies_.updateInvoiceFields(*invoice.id, exportedFields(exportText));
            } catch (...) {
                marked = false;
            }
            if (!alive)
                co_return;
            if (!marked)
                devLog(u"⚠️ Rechnung "_s + QString::number(*invoice.id) + u" ohne Buchung nicht als exportiert markiert"_s);
        }
        const QString leftOutText = leftOut.isEmpty()
                                        ? QString()
                                        : u" Ohne Buchung (0,00 EUR), nicht im Export: "_s
                                              + leftOutNumbers.join(u", "_s) + u'.';
        // Picks one message for the outcome. When the very first file is not saved, exported is 0
        // while rows exist, and no message appears.
        if (rows.isEmpty()) {
            toastService().logInfo(dialogParent(), u"Keine Buchungen zu exportieren."_s + leftOutText);
        } else if (exported > 0) {
            // Failed markings take precedence over the note about an aborted export. Without them,
            // 4 invoices saved for one year and 3 left in the next read "4 von 7".
            if (failed > 0) {
                toastService().logError(dialogParent(), u"Export gespeichert, aber "_s + QString::number(failed) + u" von "_s
                                                            + QString::number(exported)
                                                            + u" Rechnungen konnten nicht als \"Exportiert\" markiert werden."_s
                                                            + leftOutText);
            } else if (exported == static_cast<int>(rows.size())) {
                toastService().logInfo(dialogParent(), QString::number(exported)
                                                           + u" Rechnungen als DATEV-Buchungsstapel exportiert."_s
                                                           + leftOutText);
            } else {
                toastService().logInfo(dialogParent(), QString::number(exported) + u" von "_s
                                                           + QString::number(rows.size())
                                                           + u" Rechnungen exportiert (Export abgebrochen)."_s
                                                           + leftOutText);
            }
        }
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ DATEV-Export fehlgeschlagen: "_s + errorText(std::current_exception()));
        toastService().logError(dialogParent(), u"DATEV-Export fehlgeschlagen."_s);
    }
    if (!alive)
        co_return;
    // Placed after the handler, so success, an aborted export and an exception all release the
    // button again; the early returns above leave the flag set only when the object is already
    // gone.
    update([](InvoiceState& s) {
        s.isLoading = false;
        s.isExportingDatev = false;
    });
}

// May be called repeatedly; only the first call acts. The flag is set first, so nothing below can
// schedule another recount.
void InvoiceViewModel::dispose()
{
    if (disposedHere_)
        return;
    disposedHere_ = true;
    gkvTimer_.cancel();
    if (router_)
        router_->disconnect(this);
    router_.clear();
    // Closing the screen counts as leaving its tab. It has to happen before the base class is
    // disposed, because it reads the selected tab and the lists from the state.
    markCurrentTabSeen();
    if (searchController_)
        searchController_->disconnect(this);
    ViewModelBase::dispose();
}
