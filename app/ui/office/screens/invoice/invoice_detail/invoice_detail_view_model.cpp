/*
 * Gathers the live data of one invoice, works out from it what the page shows (balance, status,
 * due dates, timeline, booking list) and runs the actions on the invoice. Source listeners drop
 * deleted rows, put the rest into the state and raise its revision; the answers are then computed
 * from the state when asked. Facts from sent mails and the bank import sit in members beside the
 * state and are announced through notifyListeners. An action checks its preconditions and its busy
 * flag, takes a life token, awaits an injected function and looks at the token before it touches
 * the object again. Actions do not write the new invoice or booking data into the state: that
 * comes back through the source listeners.
 */
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_view_model.h"

#include "app/data/services/mail/mail_failure.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QScopeGuard>

#include "app/data/billing/auto_reminder_gate.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/price_list.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/invoice/invoice_worklists.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Half a cent, in euros. Booking amounts are doubles, so a sum can miss the exact cent by a tiny
// fraction; a real difference of one cent (0.01) still lies above this limit.
constexpr double kTolerance = 0.005;
// These two terms apply while the office is not loaded or has no value of its own; see officeDays.
constexpr int kDefaultPaymentTermDays = 14;
constexpr int kDefaultReminderToDunningDays = 14;

// Statuses, invoice types and mail templates are compared in this form, so " Paid " equals "paid".
// The matching status of a booking is compared as it stands.
QString normalised(const QString& text)
{
    return text.trimmed().toLower();
}

// Negative amounts count too, which is how a recorded refund lowers the linked total. Rows marked
// "other_output" stay out of the sum even when they are linked to the invoice.
bool countsForPayment(const BankTransaction& t)
{
    return !t.deleted && t.matchingStatus != u"other_output"_s;
}

// The sort is stable, so bookings of the same date keep the order in which the source delivered
// them.
void newestFirst(std::vector<BankTransaction>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BankTransaction& a, const BankTransaction& b) { return a.bookingDate > b.bookingDate; });
}

// Reads the day count through a member pointer, so the three terms share one fallback rule. A
// stored 0 is a value and not a gap: with 0 in the field the result is 0 and not the fallback.
int officeDays(const std::optional<Office>& office, std::optional<qint64> Office::*field, int fallback)
{
    if (!office || !((*office).*field))
        return fallback;
    return int(*((*office).*field));
}

// An answer's value as the integer of its text form; 0 when missing or no integer.
qint64 countOf(const Row& answer, const char* key)
{
    // The key must be checked first, because operator[] on a const JSON object may not be used
    // with a missing key.
    if (!answer.is_object() || !answer.contains(key))
        return 0;
    return integerOfTextForm(answer[key]).value_or(0);
}

// Only the JSON boolean true passes; a missing key, the number 1 or the text "true" counts as a
// failure. The object check comes first because value() throws on other JSON types.
bool answeredOk(const Row& answer)
{
    return answer.is_object() && answer.value("ok", Row(false)) == Row(true);
}

// The amount's absolute value with two decimals and a decimal comma.
QString plainAmount(double euros)
{
    // Rounds to whole cents before formatting: -50.0 becomes 5000 cents. The sign may go because
    // the timeline says in words whether money came in or went back.
    return formatCentsDecimal(std::llround(std::abs(euros) * 100.0), u',');
}

// A missing or blank recipient leaves the label as it is, so no empty brackets appear.
QString withRecipient(const QString& label, const std::optional<QString>& recipient)
{
    const QString trimmed = recipient ? recipient->trimmed() : QString();
    return trimmed.isEmpty() ? label : label + u" ("_s + trimmed + u")"_s;
}

// Used on the query and on the searched texts alike, so spacing and case do not matter: "Miete
// Mai" and "mietemai" become the same text. Changing one side alone would break the match.
QString searchNormalised(const QString& text)
{
    QString lower = text.toLower();
    lower.remove(u' ');
    return lower;
}

// Built outside the coroutines: g++ 12 fails on braced temporaries in the expression of a co_await.
Row sendBody(qint64 id, const InvoicePdfDocument& document)
{
    return Row{{"invoice_ids", Row::array({id})},
               {"pdf_base64", document.bytes.toBase64().toStdString()},
               {"pdf_filename", document.fileName.toStdString()}};
}

// The ids go out as an array even for one invoice. The reason is trimmed here but not checked for
// being empty.
Row markPaidBody(qint64 id, const QString& reason)
{
    return Row{{"invoice_ids", Row::array({id})}, {"payment_reason", reason.trimmed().toStdString()}};
}

// Without a document the two PDF keys are left out altogether, so the notice can still be
// requested without an attachment.
Row partialPaymentBody(qint64 id, qint64 missingCents, const std::optional<InvoicePdfDocument>& document)
{
    Row body{{"invoice_id", id}, {"missing_cents", missingCents}};
    if (document) {
        body["pdf_base64"] = document->bytes.toBase64().toStdString();
        body["pdf_filename"] = document->fileName.toStdString();
    }
    return body;
}

// Returns a guard that runs `clear` on whichever way the coroutine ends, by co_return or by
// exception. The token is asked first because `clear` works on the view model, which may be gone
// by then. The result must be kept in a named variable; a discarded guard would fire at once and
// drop the busy flag before the work starts.
template<class Clear>
auto clearOnExit(LifeGuard::Token alive, Clear clear)
{
    return qScopeGuard([alive = std::move(alive), clear = std::move(clear)] {
        if (alive)
            clear();
    });
}

} // namespace

// The timeline entries use the same colours as the status pill.
const QColor InvoiceDetailViewModel::kGreen = kInvoicePillGreen;
const QColor InvoiceDetailViewModel::kTeal = kInvoicePillTeal;
const QColor InvoiceDetailViewModel::kRed = kInvoicePillRed;

// Invoice, items, bookings and the other data are not compared; `revision` stands for them. An
// update that changes such data must therefore raise the revision, or the old and the new state
// count as equal. The three busy flags are compared directly and need no new revision.
bool InvoiceDetailState::operator==(const InvoiceDetailState& o) const
{
    return revision == o.revision && isSaving == o.isSaving && isExportingLawyerPdf == o.isExportingLawyerPdf
           && isDownloadingPdf == o.isDownloadingPdf;
}

// The base class is initialised before the members, so it can still read `dependencies` before the
// member initialiser moves it away. Keep reads of the parameter out of everything after that move.
// Listening starts last, so a source that delivers at once finds the members ready.
InvoiceDetailViewModel::InvoiceDetailViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<InvoiceDetailState>(InvoiceDetailState{.invoice = dependencies.initialInvoice}, dependencies.toasts,
                                         parent),
      dependencies_(std::move(dependencies)),
      searchController_(std::make_shared<TextController>())
{
    // Typing changes no state. The listeners are told, and filteredBankTransactions reads the text
    // afresh when it is asked.
    connect(searchController_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    listenToSources();
}

// The search controller is shared and can outlive this object, so the link is cut here too, for
// the case that dispose was not called. After a dispose there is simply nothing left to cut.
InvoiceDetailViewModel::~InvoiceDetailViewModel()
{
    if (searchController_)
        searchController_->disconnect(this);
}

// The rules for overdue invoices, stale bank data and blocked dunning take the time from here, so
// they follow the injected clock and not the system's.
DateTime InvoiceDetailViewModel::now() const
{
    return DateTime::now(*dependencies_.clock);
}

void InvoiceDetailViewModel::dispose()
{
    if (searchController_)
        searchController_->disconnect(this);
    ViewModelBase::dispose();
}

// Subscribes once to each source. They may deliver in any order, so no handler relies on another
// having run. Errors for the invoice, bookings, prescriptions and items are shown as a toast;
// those for mails and office are swallowed, and the page keeps what it had.
void InvoiceDetailViewModel::listenToSources()
{
    listenTo(
        dependencies_.invoice,
        [this](const std::optional<Invoice>& invoice) {
            update([&](InvoiceDetailState& s) {
                s.invoice = invoice;
                ++s.revision;
            });
            if (invoice)
                maybeListenForPatient(invoice->patientId);
            // Which bookings are linked depends on the invoice's id, so the split is made again
            // although the bookings themselves did not change.
            updateBankTransactionBuckets();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Rechnung konnte nicht geladen werden."_s); });
    listenTo(
        dependencies_.bankTransactions,
        [this](const std::vector<BankTransaction>& rows) {
            // The full list is kept beside the two buckets, because the split has to be repeated
            // when the invoice arrives or changes after the bookings.
            allBankTransactions_.clear();
            for (const BankTransaction& t : rows) {
                if (!t.deleted)
                    allBankTransactions_.push_back(t);
            }
            updateBankTransactionBuckets();
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Kontoeingänge konnten nicht geladen werden."_s);
        });
    listenTo(
        dependencies_.prescriptions,
        [this](const std::vector<PrescriptionWithDetails>& rows) {
            std::vector<PrescriptionWithDetails> kept;
            for (const PrescriptionWithDetails& row : rows) {
                if (!row.prescription.deleted)
                    kept.push_back(row);
            }
            update([&](InvoiceDetailState& s) {
                s.prescriptions = std::move(kept);
                ++s.revision;
            });
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Rezeptdaten konnten nicht geladen werden."_s); });
    listenTo(
        dependencies_.items,
        [this](const std::vector<InvoiceItem>& rows) {
            std::vector<InvoiceItem> kept;
            for (const InvoiceItem& item : rows) {
                if (!item.deleted)
                    kept.push_back(item);
            }
            // Oldest item first; items created at the same moment keep the source's order.
            std::stable_sort(kept.begin(), kept.end(),
                             [](const InvoiceItem& a, const InvoiceItem& b) { return a.createdAt < b.createdAt; });
            update([&](InvoiceDetailState& s) {
                s.items = std::move(kept);
                ++s.revision;
            });
        },
        [this](std::exception_ptr) {
            toastService().logError(dialogParent(), u"Rechnungsposten konnten nicht geladen werden."_s);
        });
    listenTo(
        dependencies_.sentEmails, [this](const std::vector<SentEmail>& emails) { scanSentEmails(emails); },
        [](std::exception_ptr) {});
    listenTo(
        dependencies_.office,
        [this](const std::optional<Office>& office) {
            update([&](InvoiceDetailState& s) {
                s.office = office;
                ++s.revision;
            });
            // Runs on its own without holding up the listener. An office value with the same id
            // ends at the first check of loadBankSyncState, so ordinary office changes cause no
            // new read.
            detach(loadBankSyncState(office ? office->id : std::nullopt));
        },
        [](std::exception_ptr) {});
}

void InvoiceDetailViewModel::maybeListenForPatient(qint64 patientId)
{
    // Runs for every invoice value that arrives. The check keeps a repeated value from adding a
    // second subscription for the same patient.
    if (patientIdListened_ == patientId || !dependencies_.observePatient)
        return;
    // Must be set before subscribing: the callback compares against it, and a source that delivers
    // at once would otherwise have its first value dropped.
    patientIdListened_ = patientId;
    // The earlier patient's subscription stays until dispose; its values no longer match the invoice's
    // patient, which the name checks, and the next value of the new one replaces them.
    listenTo(
        dependencies_.observePatient(patientId),
        [this, patientId](const std::optional<PatientWithDetails>& patient) {
            // A late value from an earlier patient's subscription ends here and cannot overwrite
            // the current patient.
            if (patientIdListened_ != patientId)
                return;
            update([&](InvoiceDetailState& s) {
                s.patientWithDetails = patient;
                ++s.revision;
            });
        },
        [](std::exception_ptr) {});
}

// Splits the bookings into free ones and those of this invoice. The matched id goes before the
// plain one: a booking with matchedInvoiceId 7 and invoiceId 5 belongs to invoice 7. A booking of
// another invoice lands in neither list. Must run after each change of the invoice or the
// bookings, since the payment rules read the linked list.
void InvoiceDetailViewModel::updateBankTransactionBuckets()
{
    std::vector<BankTransaction> available;
    std::vector<BankTransaction> linked;
    const std::optional<Invoice>& invoice = state().invoice;
    for (const BankTransaction& t : allBankTransactions_) {
        if (!t.invoiceId && !t.matchedInvoiceId && t.matchingStatus != u"other_output"_s)
            available.push_back(t);
        // Without the check for an id, an invoice that has none would compare equal to a booking
        // with no link, as two empty optionals are equal, and the free bookings would all count as
        // linked.
        if (invoice && invoice->id) {
            const std::optional<qint64> linkedTo = t.matchedInvoiceId ? t.matchedInvoiceId : t.invoiceId;
            if (linkedTo == invoice->id)
                linked.push_back(t);
        }
    }
    newestFirst(available);
    newestFirst(linked);
    update([&](InvoiceDetailState& s) {
        s.availableBankTransactions = std::move(available);
        s.linkedBankTransactions = std::move(linked);
        ++s.revision;
    });
}

// Finds the newest sent mail of each of four kinds for this invoice and keeps its time and
// recipient. The due date, the overdue rule, the dunning block and the timeline build on these
// values.
void InvoiceDetailViewModel::scanSentEmails(const std::vector<SentEmail>& emails)
{
    struct Latest {
        std::optional<DateTime> at;
        std::optional<QString> recipient;
    };
    Latest invoice, reminder, dunning, notice;
    for (const SentEmail& email : emails) {
        if (email.deleted || !email.metadata.is_object() || !email.metadata.contains("invoice_id"))
            continue;
        // A failed, suppressed or skipped attempt did not reach the patient.
        if (normalised(email.status) != u"sent"_s)
            continue;
        // The id in the metadata is compared through its text form, so a number and a text holding
        // the same integer both match.
        if (integerOfTextForm(email.metadata["invoice_id"]) != dependencies_.invoiceId)
            continue;
        const QString kind = normalised(email.templateIdentifier);
        Latest* slot = kind == u"invoice"_s             ? &invoice
                       : kind == u"invoice_reminder"_s     ? &reminder
                       : kind == u"invoice_dunning"_s      ? &dunning
                       : kind == u"invoice_wrong_amount"_s ? &notice
                                                           : nullptr;
        if (!slot)
            continue;
        // A mail without a sending time is dated by its creation. The comparison below is strict,
        // so of two mails with the same time the first one in the list stays.
        const DateTime at = email.sentAt.value_or(email.createdAt);
        if (!slot->at || at.isAfter(*slot->at)) {
            slot->at = at;
            slot->recipient = email.recipientEmail;
        }
    }
    // Written even when empty: if the only dunning mail disappears from the source, its date goes
    // too, and dueInfo falls back to the reminder or the invoice date.
    lastInvoiceSentAt_ = invoice.at;
    lastInvoiceRecipient_ = invoice.recipient;
    lastReminderSentAt_ = reminder.at;
    lastReminderRecipient_ = reminder.recipient;
    lastDunningSentAt_ = dunning.at;
    lastDunningRecipient_ = dunning.recipient;
    lastAmountNoticeAt_ = notice.at;
    lastAmountNoticeRecipient_ = notice.recipient;
    notifyListeners();
}

// Reads when the bank data of the office was last fetched and whether that fetch reported an
// error. It reads once per office id; fetchBankDataManually clears the remembered id to force
// another read.
QCoro::Task<void> InvoiceDetailViewModel::loadBankSyncState(std::optional<qint64> officeId)
{
    if (!officeId || bankSyncOfficeId_ == officeId)
        co_return;
    // Noted before the await, so a further office value arriving while the read is under way does
    // not start a second one.
    bankSyncOfficeId_ = officeId;
    const LifeGuard::Token alive = lifeToken();
    try {
        if (dependencies_.loadBankSyncState) {
            const std::optional<Row> row = co_await dependencies_.loadBankSyncState(*officeId);
            if (!alive)
                co_return;
            // Both values are cleared before the row is looked at. A row without a date then means
            // "no known fetch" and does not leave the date of the previous read standing.
            bankLastFetchedAt_.reset();
            bankLastFetchFailed_ = false;
            if (row && row->is_object()) {
                const Row fetched = row->value("last_fetched_at", Row());
                if (fetched.is_string()) {
                    if (const auto parsed = DateTime::tryParseUtf8(fetched.get<std::string>()))
                        bankLastFetchedAt_ = parsed->toLocal();
                }
                // The error may be text or any other JSON value. Blank text counts as no error; a
                // value that is neither null nor text is turned into its JSON text and so counts
                // as one.
                const Row error = row->value("last_error", Row());
                if (!error.is_null()) {
                    const QString text = error.is_string() ? QString::fromStdString(error.get<std::string>())
                                                           : QString::fromStdString(error.dump());
                    bankLastFetchFailed_ = !text.trimmed().isEmpty();
                }
            }
        }
    } catch (...) {
        if (!alive)
            co_return;
        // A failed read keeps what was known; never loaded counts as not stale.
    }
    bankSyncLoaded_ = true;
    notifyListeners();
}

// --- payment rules ---

qint64 InvoiceDetailViewModel::subtotalCents() const
{
    // Summed in whole cents, so no rounding enters. sendInvoiceManually holds this sum against the
    // invoice's stored total before it sends.
    qint64 sum = 0;
    for (const InvoiceItem& item : state().items)
        sum += item.totalCents;
    return sum;
}

QString InvoiceDetailViewModel::subtotalLabel() const
{
    return formatMoney(subtotalCents());
}

// Converts to euros because bookings carry their amounts in euros. Without an invoice the result
// is 0, which any payment would cover; this is why isFullyCovered and overpaymentAmount ask for
// the invoice first.
double InvoiceDetailViewModel::invoiceAmount() const
{
    return state().invoice ? double(state().invoice->totalCents) / 100.0 : 0.0;
}

// A signed sum: 120 received and a refund of -20 give 100.
double InvoiceDetailViewModel::linkedTotal() const
{
    double sum = 0;
    for (const BankTransaction& t : state().linkedBankTransactions) {
        if (countsForPayment(t))
            sum += t.amount;
    }
    return sum;
}

// Tells "nothing assigned" from "assigned, but the sum is zero": without a counting booking the
// result is empty, while +50 and -50 give 0.
std::optional<qint64> InvoiceDetailViewModel::assignedCents() const
{
    const auto& linked = state().linkedBankTransactions;
    if (std::none_of(linked.begin(), linked.end(), countsForPayment))
        return std::nullopt;
    return std::llround(linkedTotal() * 100.0);
}

// With an invoice of 100.00 the limit is 99.995: a sum of 99.996 from rounding counts as covered,
// 99.99 does not.
bool InvoiceDetailViewModel::isFullyCovered() const
{
    return state().invoice && linkedTotal() >= invoiceAmount() - kTolerance;
}

// Either 0 or an amount above the tolerance, never negative. For an invoice of 80, linked bookings
// of 100 give 20, while 80.003 gives 0.
double InvoiceDetailViewModel::overpaymentAmount() const
{
    if (!state().invoice)
        return 0;
    const double difference = linkedTotal() - invoiceAmount();
    return difference > kTolerance ? difference : 0;
}

bool InvoiceDetailViewModel::isOverpaid() const
{
    return overpaymentAmount() > kTolerance;
}

// An invoice with no money on it is open and not underpaid. At 80 euros, a linked sum of 50 is
// underpaid and a sum of 0 is not.
bool InvoiceDetailViewModel::isUnderpaid() const
{
    if (!state().invoice)
        return false;
    const double total = linkedTotal();
    return total > 0 && total < invoiceAmount() - kTolerance;
}

bool InvoiceDetailViewModel::hasAmountMismatch() const
{
    return overpaymentAmount() > kTolerance || isUnderpaid();
}

// Signed, unlike overpaymentAmount: 50 paid of 80 gives -30. No tolerance is applied, so tiny
// rounding remainders show up here.
double InvoiceDetailViewModel::amountDifference() const
{
    return linkedTotal() - invoiceAmount();
}

// What would still be open once this booking is added. With 80 invoiced and 50 linked, a booking
// of 20 leaves 10 and one of 40 leaves 0. Ask before assigning; once the booking is among the
// linked ones it would be counted twice.
double InvoiceDetailViewModel::missingAfterAssign(const BankTransaction& transaction) const
{
    const double missing = invoiceAmount() - (linkedTotal() + transaction.amount);
    return missing < 0 ? 0 : missing;
}

// The same sum as missingAfterAssign but judged with the tolerance, so a remainder below half a
// cent is no partial payment. It too must be asked before the booking is linked.
bool InvoiceDetailViewModel::isPartialPayment(const BankTransaction& transaction) const
{
    return state().invoice && invoiceAmount() - (linkedTotal() + transaction.amount) > kTolerance;
}

// --- dates and dunning ---

int InvoiceDetailViewModel::paymentTermDays() const
{
    return officeDays(state().office, &Office::paymentReminderAfterDays, kDefaultPaymentTermDays);
}

int InvoiceDetailViewModel::dunningAfterReminderDays() const
{
    return officeDays(state().office, &Office::dunningAfterReminderDays, kDefaultReminderToDunningDays);
}

int InvoiceDetailViewModel::dunningPaymentDays() const
{
    return officeDays(state().office, &Office::invoiceDunningAfterDays, kDefaultInvoiceDunningAfterDays);
}

// Goes by the invoice's status alone. An invoice whose bookings cover the amount is not paid here
// until its status says so.
bool InvoiceDetailViewModel::isPaid() const
{
    return state().invoice && normalised(state().invoice->status) == u"paid"_s;
}

// Counts calendar days from the local creation date: created on 3 March with a term of 14 days, it
// is due on 17 March.
std::optional<DateTime> InvoiceDetailViewModel::dueDate() const
{
    if (!state().invoice)
        return std::nullopt;
    return state().invoice->createdAt.toLocal().addCalendarDays(paymentTermDays());
}

// The latest step reached decides: a dunning sets the payment deadline, else a reminder sets the
// day the dunning is due, else the invoice's own due date applies. A reminder sent on 1 June with
// 14 days gives 15 June. Paid and overpaid invoices have nothing left to wait for and get no date.
std::optional<InvoiceDueInfo> InvoiceDetailViewModel::dueInfo() const
{
    if (!state().invoice || isPaid() || overpaymentAmount() > kTolerance)
        return std::nullopt;
    if (lastDunningSentAt_)
        return InvoiceDueInfo{u"Zahlungsfrist bis"_s, lastDunningSentAt_->toLocal().addCalendarDays(dunningPaymentDays())};
    if (lastReminderSentAt_)
        return InvoiceDueInfo{u"Mahnung fällig am"_s,
                              lastReminderSentAt_->toLocal().addCalendarDays(dunningAfterReminderDays())};
    if (const std::optional<DateTime> due = dueDate())
        return InvoiceDueInfo{u"Fällig am"_s, *due};
    return std::nullopt;
}

// Without a dunning mail an invoice is never overdue here, however old it is. The day the term
// runs out already counts: a dunning sent on 1 June with a term of 10 days makes it overdue from
// 11 June on.
bool InvoiceDetailViewModel::isOverdue() const
{
    if (!state().invoice || !lastDunningSentAt_)
        return false;
    const QString status = normalised(state().invoice->status);
    if (status != u"draft"_s && status != u"issued"_s)
        return false;
    return wholeCalendarDaysSince(*lastDunningSentAt_, now()) >= dunningPaymentDays();
}

// Unknown is not stale: until bankSyncLoaded_ is set the answer is no. After that, a missing fetch
// date counts as stale, and so does one more than 24 hours old; exactly 24 hours still passes.
bool InvoiceDetailViewModel::isBankDataStale() const
{
    if (!bankSyncLoaded_)
        return false;
    if (!bankLastFetchedAt_)
        return true;
    using namespace std::chrono;
    return now().difference(*bankLastFetchedAt_) > microseconds(hours(24));
}

// True only when an automatic dunning would be due now and the bank data alone stands in its way.
// The first checks rule out invoices that need no dunning: automatic sending off, not issued,
// already dunned, paid up, or the reminder still too recent. What remains is blocked when no
// account is connected, the last import failed or the data is stale.
bool InvoiceDetailViewModel::isDunningBlocked() const
{
    const std::optional<Invoice>& invoice = state().invoice;
    const std::optional<Office>& office = state().office;
    if (!invoice || !office || !office->autoSendDunning.value_or(false))
        return false;
    if (normalised(invoice->status) != u"issued"_s || lastDunningSentAt_)
        return false;
    // Compared in whole cents, so no tolerance is needed. An empty result means that nothing has
    // come in, and the invoice goes on to the next checks as open.
    const std::optional<qint64> assigned = assignedCents();
    if (assigned && *assigned >= invoice->totalCents)
        return false;
    if (!lastReminderSentAt_ || wholeCalendarDaysSince(*lastReminderSentAt_, now()) < dunningAfterReminderDays())
        return false;
    if (!officeBankAccountConnected(&*office))
        return true;
    if (bankSyncLoaded_ && bankLastFetchFailed_)
        return true;
    return isBankDataStale();
}

// --- status texts ---

InvoiceStatusInfo InvoiceDetailViewModel::statusInfo() const
{
    // The shared pill rules are asked first, with the balance, mail dates and dunning block worked
    // out here. The paid status picks the label only when they return no pill.
    const std::optional<Invoice>& invoice = state().invoice;
    if (!invoice)
        return {kGreen, u"Offen"_s};
    if (const std::optional<InvoiceStatusPill> pill = invoiceStatusPillFor(
            assignedCents(), dunningPaymentDays(), lastDunningSentAt_, *invoice, hasReminderSent(), now(), isDunningBlocked()))
        return {pill->color, pill->label};
    return {kGreen, isPaid() ? u"Abgeschlossen"_s : u"Offen"_s};
}

// The order matters: a paid invoice reads as closed even when too much came in, and an overpaid
// draft reads as overpaid.
QString InvoiceDetailViewModel::titleSuffix() const
{
    if (isPaid())
        return u"Abgeschlossen"_s;
    if (overpaymentAmount() > kTolerance)
        return u"Überzahlt"_s;
    if (state().invoice && normalised(state().invoice->status) == u"draft"_s)
        return u"Entwurf"_s;
    return u"Warten auf Geldeingang"_s;
}

QString InvoiceDetailViewModel::statusExplanation() const
{
    // The most final situation is checked first. A cancelled invoice may still have reminder or
    // dunning mails on record, and without this order its text would speak of waiting for money.
    const std::optional<Invoice>& invoice = state().invoice;
    if (!invoice)
        return {};
    if (isInvoiceCancelled(*invoice))
        return u"Die Rechnung wurde storniert und ist gegenstandslos. Sie bleibt als Beleg stehen; auf einen Zahlungseingang wird nicht mehr gewartet."_s;
    if (isCancellationInvoice())
        return u"Diese Stornorechnung hebt eine früher gestellte Rechnung auf. Sie wird nicht versendet, nicht erinnert und nicht gemahnt."_s;
    if (lastDunningSentAt_) {
        return isOverdue()
                   ? u"Die Zahlungsfrist der Mahnung wurde nicht eingehalten — die Rechnung ist überfällig. Es wird weiterhin auf den Zahlungseingang gewartet."_s
                   : u"Es wurde bereits eine Mahnung versendet. Es wird innerhalb der Mahnfrist auf den Zahlungseingang gewartet."_s;
    }
    if (hasReminderSent())
        return u"Die Rechnung ist offen und es wurde bereits eine Zahlungserinnerung versendet. Es wird auf den Zahlungseingang gewartet."_s;
    return u"Die Rechnung ist offen. Es wird auf den Zahlungseingang gewartet. Sobald ein passender Kontoeingang erkannt wird, wird er automatisch zugeordnet."_s;
}

// An empty result means the invoice may be cancelled. cancelInvoice asks the same service again
// before it acts, so the button and the action follow one rule.
std::optional<QString> InvoiceDetailViewModel::cancellationBlockedReason() const
{
    if (!state().invoice)
        return u"Die Rechnung wird noch geladen."_s;
    return InvoiceCancellationService::blockedReason(*state().invoice);
}

// True for the document that cancels another invoice; isCancelled is for the invoice that was
// cancelled.
bool InvoiceDetailViewModel::isCancellationInvoice() const
{
    return state().invoice && normalised(state().invoice->type) == u"storno"_s;
}

bool InvoiceDetailViewModel::isCancelled() const
{
    return state().invoice && isInvoiceCancelled(*state().invoice);
}

// --- the booking table ---

std::vector<BankTransaction> InvoiceDetailViewModel::filteredBankTransactions() const
{
    // A read-only page lists the bookings linked to this invoice, otherwise the free ones are
    // offered. Search and sort work on a copy and leave the buckets in the state as they are.
    const std::vector<BankTransaction>& base = readOnly() ? state().linkedBankTransactions : state().availableBankTransactions;
    const QString query = searchNormalised(searchController_->text());
    std::vector<BankTransaction> rows;
    for (const BankTransaction& t : base) {
        if (query.isEmpty()) {
            rows.push_back(t);
            continue;
        }
        // The amount is offered in the euro form and with a decimal point, so typing 45.00 finds a
        // booking of 45 euros as well.
        const qint64 cents = std::llround(t.amount * 100.0);
        const QString texts[] = {counterpartyNameForBankTransaction(t),
                                 purposeForBankTransaction(t),
                                 t.bookingText,
                                 t.counterpartyIban.value_or(QString()),
                                 formatEuro(t.amount),
                                 formatCentsDecimal(cents, u'.'),
                                 DateTimeFormatting::formattedDate(t.bookingDate.toLocal())};
        if (std::any_of(std::begin(texts), std::end(texts),
                        [&](const QString& text) { return searchNormalised(text).contains(query); }))
            rows.push_back(t);
    }
    // Without a chosen column the rows keep the order of the buckets, newest booking first.
    if (!sortColumn_)
        return rows;
    const QString column = *sortColumn_;
    // Names are compared by character code, so case counts and "Zahn" comes before "abel". An
    // unknown column makes all rows equal, and the stable sort then leaves their order alone.
    const auto less = [&column](const BankTransaction& a, const BankTransaction& b) {
        if (column == u"name"_s)
            return QString::compare(counterpartyNameForBankTransaction(a), counterpartyNameForBankTransaction(b)) < 0;
        if (column == u"amount"_s)
            return a.amount < b.amount;
        if (column == u"date"_s)
            return a.bookingDate < b.bookingDate;
        return false;
    };
    const bool ascending = sortAscending_;
    // Descending swaps the arguments instead of negating the result. A negated comparison would be
    // true for equal rows in both directions, which std::stable_sort does not allow.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const BankTransaction& a, const BankTransaction& b) { return ascending ? less(a, b) : less(b, a); });
    return rows;
}

bool InvoiceDetailViewModel::hasSearchQuery() const
{
    return !searchController_->text().trimmed().isEmpty();
}

QString InvoiceDetailViewModel::emptyBankTransactionText() const
{
    if (hasSearchQuery())
        return readOnly() ? u"Keine passenden Kontoeingänge gefunden."_s : u"Keine passenden freien Kontoeingänge gefunden."_s;
    return readOnly() ? u"Keine zugeordneten Kontoeingänge gefunden."_s : u"Keine freien Kontoeingänge gefunden."_s;
}

// Stores the choice only; the rows are sorted when filteredBankTransactions is called next.
void InvoiceDetailViewModel::sortBankTransactions(const QString& column, bool ascending)
{
    sortColumn_ = column;
    sortAscending_ = ascending;
    notifyListeners();
}

QString InvoiceDetailViewModel::purposeForBankTransaction(const BankTransaction& transaction)
{
    const QString purpose = transaction.purpose.trimmed();
    return purpose.isEmpty() ? u"-"_s : purpose;
}

// Search and sort use this text too, so bookings without a name are found by typing "unbekannt"
// and are sorted under that word.
QString InvoiceDetailViewModel::counterpartyNameForBankTransaction(const BankTransaction& transaction)
{
    const QString name = transaction.counterpartyName.value_or(QString()).trimmed();
    return name.isEmpty() ? u"Unbekannt"_s : name;
}

// The leading :: reaches the free function of the same name; without it the lookup would stop at
// this method. Do not keep the returned pointer: the prescriptions are replaced whole when their
// source delivers a new value.
const PrescriptionWithDetails* InvoiceDetailViewModel::detailsForPrescriptionId(std::optional<qint64> id) const
{
    return ::detailsForPrescriptionId(state().prescriptions, id);
}

std::optional<DateTime> InvoiceDetailViewModel::latestDateForInvoice(const Invoice& invoice) const
{
    return invoiceLatestAppointmentDate(detailsForPrescriptionId(invoice.prescriptionId));
}

QString InvoiceDetailViewModel::appointmentsTextForInvoice(const Invoice& invoice) const
{
    return invoiceAppointmentsText(detailsForPrescriptionId(invoice.prescriptionId));
}

QString InvoiceDetailViewModel::patientNameForInvoice(const Invoice& invoice) const
{
    // The patient held in the state can still be the one of an earlier invoice value, so the id is
    // compared before the name is used. No match or an empty name falls back to the name found
    // through the invoice and its prescription.
    const std::optional<PatientWithDetails>& holder = state().patientWithDetails;
    if (holder && holder->patient.id == invoice.patientId) {
        const QString name = (holder->patient.firstName + u" "_s + holder->patient.lastName).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return invoicePatientName(invoice, detailsForPrescriptionId(invoice.prescriptionId));
}

QString InvoiceDetailViewModel::formatMoney(qint64 cents)
{
    return formatPriceListCents(cents);
}

QString InvoiceDetailViewModel::formatEuro(double euros)
{
    return formatPriceListEuros(euros);
}

// --- timeline ---

std::vector<InvoiceTimelineEvent> InvoiceDetailViewModel::timelineEvents() const
{
    // Builds the list anew on each call from the invoice, the linked bookings and the mail dates.
    // Entries are added in the order of the process and sorted by date at the end, so the order of
    // these steps still decides between entries of equal date.
    std::vector<InvoiceTimelineEvent> events;
    const std::optional<Invoice>& invoice = state().invoice;
    if (!invoice)
        return events;
    const auto& linked = state().linkedBankTransactions;
    events.push_back({kGreen, invoice->createdAt, u"Rechnung erstellt"_s});
    if (lastInvoiceSentAt_)
        events.push_back({kGreen, *lastInvoiceSentAt_, withRecipient(u"Rechnung verschickt"_s, lastInvoiceRecipient_)});
    // The newest date among the linked bookings, refunds included. It dates the entry on a wrong
    // amount and, further down, the payment.
    std::optional<DateTime> latestBooking;
    for (const BankTransaction& t : linked) {
        const QString amount = plainAmount(t.amount) + u" €"_s;
        events.push_back({kGreen, t.bookingDate,
                          t.amount >= 0 ? u"Kontoeingang ("_s + amount + u")"_s
                                        : u"Rücküberweisung bestätigt ("_s + amount + u")"_s});
        if (!latestBooking || t.bookingDate > *latestBooking)
            latestBooking = t.bookingDate;
    }
    const double total = linkedTotal();
    const double amount = invoiceAmount();
    // The same limits as isUnderpaid and overpaymentAmount. For an invoice of 80, a sum of 50 is
    // too low and 100 too high; 100 with a refund of -20 gives neither entry.
    const bool under = total > 0 && total < amount - kTolerance;
    const bool over = total > amount + kTolerance;
    if ((under || over) && latestBooking) {
        events.push_back(over ? InvoiceTimelineEvent{kRed, *latestBooking, u"Kontoeingang zu hoher Betrag"_s}
                              : InvoiceTimelineEvent{kTeal, *latestBooking, u"Kontoeingang zu niedriger Betrag"_s});
    }
    if (lastAmountNoticeAt_) {
        const QString label = over ? u"Über Überzahlung informiert"_s : u"Über zu niedrigen Betrag informiert"_s;
        events.push_back({kTeal, *lastAmountNoticeAt_, withRecipient(label, lastAmountNoticeRecipient_)});
    }
    if (lastReminderSentAt_)
        events.push_back({kTeal, *lastReminderSentAt_, withRecipient(u"Erinnerung gesendet"_s, lastReminderRecipient_)});
    if (lastDunningSentAt_) {
        events.push_back({kTeal, *lastDunningSentAt_, withRecipient(u"Mahnung gesendet"_s, lastDunningRecipient_)});
        // Dated on the day the dunning term ended, not on the day the page is viewed.
        if (isOverdue())
            events.push_back({kRed, lastDunningSentAt_->toLocal().addCalendarDays(dunningPaymentDays()), u"Überfällig"_s});
    }
    if (isDunningBlocked() && lastReminderSentAt_) {
        const QString label = bankSyncLoaded_ && bankLastFetchFailed_ ? u"Mahnung ausgesetzt (Konto-Import fehlgeschlagen)"_s
                                                                      : u"Mahnung ausgesetzt (Kontodaten veraltet)"_s;
        // Placed on the day the dunning would have been due: a reminder of 1 June with 14 days
        // puts the entry on 15 June.
        events.push_back({kTeal, lastReminderSentAt_->toLocal().addCalendarDays(dunningAfterReminderDays()), label});
    }
    if (isPaid()) {
        // The payment date comes from the best source at hand: the newest linked booking, else the
        // time noted when the invoice was marked paid by hand, else the creation date.
        DateTime paidAt = invoice->createdAt;
        if (latestBooking) {
            paidAt = *latestBooking;
        } else if (invoice->notes) {
            // Exceptions are switched off for this parse because notes need not be JSON. Free text
            // gives a discarded value, which is no object, and the creation date stays.
            const Row notes = Row::parse(invoice->notes->toStdString(), nullptr, false);
            if (notes.is_object()) {
                const Row marked = notes.value("manual_payment_marked_at", Row());
                if (marked.is_string()) {
                    if (const auto parsed = DateTime::tryParseUtf8(marked.get<std::string>()))
                        paidAt = parsed->toLocal();
                }
            }
        }
        events.push_back({kGreen, paidAt, u"Bezahlt"_s});
    }
    // Must stay stable: "Bezahlt" and the wrong-amount entry carry the very date of a booking and
    // are added after it, so they appear below the booking they follow from.
    std::stable_sort(events.begin(), events.end(),
                     [](const InvoiceTimelineEvent& a, const InvoiceTimelineEvent& b) { return a.date < b.date; });
    return events;
}

// --- actions ---

void InvoiceDetailViewModel::setStateFlag(bool InvoiceDetailState::*flag, bool value)
{
    // For the busy flags that are part of the state and its comparison; the flag goes through
    // update() like other state changes.
    update([&](InvoiceDetailState& s) { s.*flag = value; });
}

void InvoiceDetailViewModel::setFlag(bool InvoiceDetailViewModel::*flag, bool value)
{
    // These flags are members outside the state, so the change has to be announced by hand.
    this->*flag = value;
    notifyListeners();
}

// Builds the PDF, hands it to the mail function and reports what came of it. The answer is read in
// a fixed order: a failure reason first, then sent mails, then letters, then a skip reason, and
// last a general error. An answer without a failure, with "sent" 0 and "letters" 1, thus tells the
// user that the invoice goes by post.
QCoro::Task<void> InvoiceDetailViewModel::sendInvoiceManually()
{
    if (isSendingInvoice_ || !dependencies_.invoke || !dependencies_.buildInvoicePdf)
        co_return;
    if (const std::optional<Invoice>& invoice = state().invoice) {
        // Checked before the PDF is built, so an invoice whose total and items disagree does not
        // go out and the user reads why.
        if (const std::optional<QString> reason =
                invoiceTotalMismatchReason(invoice->totalCents, qsizetype(state().items.size()), subtotalCents())) {
            toastService().logBlocked(dialogParent(), *reason + u" Die Rechnung wurde nicht versendet."_s);
            co_return;
        }
    }
    const qint64 id = invoiceId();
    const QString failure = u"Rechnung konnte nicht versendet werden."_s;
    // Taken before the first await. Afterwards this object may be gone, and the token, held by the
    // coroutine itself, is what can still be asked. After each await it must be checked before any
    // member or the toast service is used.
    const LifeGuard::Token alive = lifeToken();
    setFlag(&InvoiceDetailViewModel::isSendingInvoice_, true);
    const auto clear = clearOnExit(alive, [this] { setFlag(&InvoiceDetailViewModel::isSendingInvoice_, false); });
    try {
        const std::optional<InvoicePdfDocument> document = co_await dependencies_.buildInvoicePdf(id);
        if (!alive)
            co_return;
        if (!document) {
            toastService().logError(dialogParent(), failure);
            co_return;
        }
        const Row body = sendBody(id, *document);
        const QString function = u"send_invoice_email"_s;
        const FunctionResponse answer = co_await dependencies_.invoke(function, body);
        if (!alive)
            co_return;
        const std::optional<QString> reason = mailFailureReason(function, answer);
        if (reason)
            toastService().logError(dialogParent(), u"Rechnung wurde nicht versendet: "_s + *reason);
        else if (countOf(answer.data, "sent") > 0)
            toastService().logInfo(dialogParent(), u"Rechnung erneut versendet."_s);
        else if (countOf(answer.data, "letters") > 0)
            toastService().logInfo(dialogParent(),
                                   u"Der Patient bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."_s);
        else if (const std::optional<QString> skipped = mailSkipReason(answer.data))
            toastService().logError(dialogParent(), u"Rechnung wurde nicht versendet: "_s + *skipped);
        else
            toastService().logError(dialogParent(), failure);
    } catch (...) {
        if (!alive)
            co_return;
        // std::current_exception has a value only while the exception is being handled, so the
        // text is fetched inside the catch block.
        devLog(u"❌ sendInvoiceManually failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Rechnung wurde nicht versendet: "_s + mailFailureReason(std::current_exception()));
    }
}

// Returns true only when the invoice was really marked. isSaving is shared with the refund,
// assigning and unassigning, so while one of these runs the others return at once.
QCoro::Task<bool> InvoiceDetailViewModel::markAsPaidManually(QString reason)
{
    if (!state().invoice || state().isSaving || !dependencies_.invoke)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isSaving, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isSaving, false); });
    const Row body = markPaidBody(invoiceId(), reason);
    const QString function = u"mark_invoices_paid"_s;
    const FunctionResponse answer = co_await dependencies_.invoke(function, body);
    if (!alive)
        co_return false;
    // Both parts are needed: an answer with "ok" true and "updated" 0 changed no invoice and is
    // reported as a failure.
    if (!answeredOk(answer.data) || countOf(answer.data, "updated") <= 0) {
        toastService().logError(dialogParent(), u"Rechnung konnte nicht manuell als bezahlt markiert werden."_s);
        co_return false;
    }
    toastService().logInfo(dialogParent(), u"Rechnung wurde manuell als bezahlt markiert."_s);
    co_return true;
}

// Tells the patient about the open amount, given in euros. The letter as PDF is an extra: when it
// cannot be built, the notice is sent without it.
QCoro::Task<void> InvoiceDetailViewModel::notifyPartialPayment(double missingAmount)
{
    if (isNotifyingPartialPayment_ || !dependencies_.invoke)
        co_return;
    const qint64 id = invoiceId();
    const QString failure = u"Benachrichtigung konnte nicht versendet werden."_s;
    const LifeGuard::Token alive = lifeToken();
    setFlag(&InvoiceDetailViewModel::isNotifyingPartialPayment_, true);
    const auto clear = clearOnExit(alive, [this] { setFlag(&InvoiceDetailViewModel::isNotifyingPartialPayment_, false); });
    try {
        // Read before the PDF is awaited, so the document gets the sum as it stood when the action
        // began.
        const qint64 paidCents = std::llround(linkedTotal() * 100.0);
        std::optional<InvoicePdfDocument> document;
        try {
            if (dependencies_.buildPartialPaymentPdf)
                document = co_await dependencies_.buildPartialPaymentPdf(id, paidCents);
        } catch (...) {
            // Caught on its own so that a failed PDF ends here; in the outer catch it would stop
            // the whole notice.
            devLog(u"⚠️ Restzahlungs-PDF fehlgeschlagen: "_s + describeError(std::current_exception()));
            document.reset();
        }
        // Reached after a built document and after a failed one alike, so this one check covers
        // both ways out of the await.
        if (!alive)
            co_return;
        const Row body = partialPaymentBody(id, std::llround(missingAmount * 100.0), document);
        const QString function = u"send_partial_payment_notice"_s;
        const FunctionResponse answer = co_await dependencies_.invoke(function, body);
        if (!alive)
            co_return;
        if (const std::optional<QString> reason = mailFailureReason(function, answer))
            toastService().logError(dialogParent(), failure + u' ' + *reason);
        else
            toastService().logInfo(dialogParent(), u"Patient wurde über offenen Betrag benachrichtigt."_s);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ notifyPartialPayment failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), failure + u' ' + mailFailureReason(std::current_exception()));
    }
}

// Records the overpaid amount as a booking of its own with a negative sign. With 80 invoiced and
// 100 linked it adds -20; once the booking source delivers that row, linkedTotal is 80 and the
// overpayment is gone.
QCoro::Task<void> InvoiceDetailViewModel::confirmRefund()
{
    // A copy, because a source can replace the invoice in the state while the call is awaited.
    const std::optional<Invoice> invoice = state().invoice;
    if (!invoice || !invoice->id || overpaymentAmount() <= kTolerance || state().isSaving || !dependencies_.addBankTransaction)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isSaving, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isSaving, false); });
    const DateTime current = now();
    const DateTime local = current.toLocal();
    BankTransaction refund;
    refund.createdAt = local;
    refund.updatedAt = local;
    refund.bookingDate = local;
    refund.valueDate = local;
    // The loaded office goes first; while it is missing or has no id, the office noted on the
    // invoice is used.
    refund.officeId = state().office && state().office->id ? *state().office->id : invoice->officeId;
    // Invoice id and microseconds together keep a second refund for the same invoice apart from
    // the first. The hash takes the same value, as there is no bank record to derive one from.
    refund.externalId =
        u"manual_refund_%1_%2"_s.arg(QString::number(*invoice->id), QString::number(current.microsecondsSinceEpoch()));
    refund.hash = refund.externalId;
    // This link puts the row into the linked bucket, and a status other than "other_output" lets
    // it count in linkedTotal. Both are needed for the balance to come out even.
    refund.matchedInvoiceId = invoice->id;
    refund.matchedPublicInvoiceNumber = invoice->publicInvoiceNumber;
    refund.matchingStatus = u"matched"_s;
    refund.amount = -overpaymentAmount();
    refund.currency = u"EUR"_s;
    refund.purpose = u"Rücküberweisung Überzahlung Rechnung "_s + formatInvoiceNumber(*invoice);
    refund.bookingText = u"Rücküberweisung"_s;
    try {
        co_await dependencies_.addBankTransaction(refund);
        if (!alive)
            co_return;
        toastService().logInfo(dialogParent(), u"Rücküberweisung erfasst — der Betrag geht jetzt auf."_s);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ confirmRefund failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Rücküberweisung konnte nicht erfasst werden."_s);
    }
}

// Returns true only when a cancelling invoice was created. A blocked invoice is answered with the
// service's reason and nothing is called.
QCoro::Task<bool> InvoiceDetailViewModel::cancelInvoice()
{
    const std::optional<Invoice> invoice = state().invoice;
    if (!invoice || isCancelling_ || !dependencies_.cancelInvoice)
        co_return false;
    if (const std::optional<QString> reason = InvoiceCancellationService::blockedReason(*invoice)) {
        toastService().logInfo(dialogParent(), *reason);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    setFlag(&InvoiceDetailViewModel::isCancelling_, true);
    const auto clear = clearOnExit(alive, [this] { setFlag(&InvoiceDetailViewModel::isCancelling_, false); });
    const InvoiceCancellationResult result = co_await dependencies_.cancelInvoice(*invoice);
    if (!alive)
        co_return false;
    // The created document decides between success and failure, not the error text; that text may
    // be missing, and a general message then takes its place.
    if (!result.stornoInvoice) {
        toastService().logError(dialogParent(), result.errorMessage.value_or(u"Die Rechnung konnte nicht storniert werden."_s));
        co_return false;
    }
    const QString number = result.stornoInvoice->publicInvoiceNumber.value_or(QString()).trimmed();
    toastService().logInfo(dialogParent(), number.isEmpty()
                                               ? u"Rechnung storniert."_s
                                               : u"Rechnung storniert — Stornorechnung "_s + number + u" angelegt."_s);
    co_return true;
}

// Links the booking to this invoice and returns whether that worked. The lists are not touched
// here: the booking moves from free to linked when the booking source delivers the changed row.
QCoro::Task<bool> InvoiceDetailViewModel::assignBankTransaction(BankTransaction transaction)
{
    const std::optional<Invoice> invoice = state().invoice;
    if (!invoice || state().isSaving || !dependencies_.assignInvoice)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isSaving, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isSaving, false); });
    const bool assigned = co_await dependencies_.assignInvoice(std::move(transaction), *invoice);
    if (!alive)
        co_return false;
    if (!assigned) {
        toastService().logError(dialogParent(), u"Kontoeingang konnte nicht zugewiesen werden."_s);
        co_return false;
    }
    toastService().logInfo(dialogParent(), u"Kontoeingang wurde der Rechnung zugewiesen."_s);
    co_return true;
}

// Needs no loaded invoice, since the booking alone is handed over. The linked total and the status
// follow once the source delivers the booking without its link.
QCoro::Task<void> InvoiceDetailViewModel::unassignBankTransaction(BankTransaction transaction)
{
    if (state().isSaving || !dependencies_.unassignInvoice)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isSaving, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isSaving, false); });
    const bool done = co_await dependencies_.unassignInvoice(std::move(transaction));
    if (!alive)
        co_return;
    if (done)
        toastService().logInfo(dialogParent(), u"Zuordnung des Kontoeingangs wurde aufgehoben."_s);
    else
        toastService().logError(dialogParent(), u"Zuordnung konnte nicht aufgehoben werden."_s);
}

// Builds the file first and asks where to save it second, so the dialog opens only for a document
// that exists. Both functions must be set, or nothing starts.
QCoro::Task<void> InvoiceDetailViewModel::exportLawyerPdf()
{
    const std::optional<Invoice> invoice = state().invoice;
    if (!invoice || state().isExportingLawyerPdf || !dependencies_.buildLawyerExport || !dependencies_.saveFile)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isExportingLawyerPdf, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isExportingLawyerPdf, false); });
    try {
        const QByteArray bytes = co_await dependencies_.buildLawyerExport(*invoice);
        if (!alive)
            co_return;
        // Empty bytes mean that nothing was built; stopping here keeps an empty file from being
        // offered for saving.
        if (bytes.isEmpty()) {
            toastService().logError(dialogParent(), u"Anwalts-Export konnte nicht erstellt werden."_s);
            co_return;
        }
        const QString number = invoice->publicInvoiceNumber.value_or(QString()).trimmed();
        // The public number names the file; without one the invoice id steps in, so id 42 gives
        // "Anwalts-Akte_42.pdf".
        const QString name = u"Anwalts-Akte_"_s + (number.isEmpty() ? QString::number(invoiceId()) : number) + u".pdf"_s;
        const QString title = u"Anwalts-Akte speichern"_s;
        const QStringList extensions{u"pdf"_s};
        const bool saved = co_await dependencies_.saveFile(title, name, extensions, bytes);
        if (!alive)
            co_return;
        // A save that returns false ends without a message, as in downloadPdf.
        if (saved)
            toastService().logInfo(dialogParent(), u"Anwalts-Akte gespeichert."_s);
    } catch (...) {
        if (!alive)
            co_return;
        devLog(u"❌ exportLawyerPdf failed: "_s + describeError(std::current_exception()));
        toastService().logError(dialogParent(), u"Anwalts-Export fehlgeschlagen."_s);
    }
}

QCoro::Task<void> InvoiceDetailViewModel::downloadPdf()
{
    if (state().isDownloadingPdf || !dependencies_.saveInvoicePdf)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    setStateFlag(&InvoiceDetailState::isDownloadingPdf, true);
    const auto clear = clearOnExit(alive, [this] { setStateFlag(&InvoiceDetailState::isDownloadingPdf, false); });
    try {
        const bool saved = co_await dependencies_.saveInvoicePdf(invoiceId());
        // Not saved: the user cancelled the dialog, which needs no word.
        if (alive && saved)
            toastService().logInfo(dialogParent(), u"PDF wurde gespeichert."_s);
    } catch (const NoStoredInvoicePdf& none) {
        // A missing stored PDF is an expected case: the user sees the exception's own message as a
        // warning, and nothing goes to the log.
        if (alive)
            toastService().logWarning(dialogParent(), none.message());
    } catch (...) {
        if (!alive)
            co_return;
        const QString reason = describeError(std::current_exception());
        devLog(u"❌ downloadPdf failed: "_s + reason);
        toastService().logError(dialogParent(), u"PDF konnte nicht gespeichert werden: "_s + reason);
    }
}

// Follows downloadPdf, but a false result is reported as an error here, while there it passes in
// silence.
QCoro::Task<void> InvoiceDetailViewModel::printPdf()
{
    if (isPrinting_ || !dependencies_.printInvoicePdf)
        co_return;
    const QString failure = u"Rechnung konnte nicht gedruckt werden."_s;
    const LifeGuard::Token alive = lifeToken();
    setFlag(&InvoiceDetailViewModel::isPrinting_, true);
    const auto clear = clearOnExit(alive, [this] { setFlag(&InvoiceDetailViewModel::isPrinting_, false); });
    try {
        const bool printed = co_await dependencies_.printInvoicePdf(invoiceId());
        if (!alive)
            co_return;
        if (!printed)
            toastService().logError(dialogParent(), failure);
    } catch (const NoStoredInvoicePdf& none) {
        if (alive)
            toastService().logWarning(dialogParent(), none.message());
    } catch (...) {
        if (!alive)
            co_return;
        const QString reason = describeError(std::current_exception());
        devLog(u"❌ printPdf failed: "_s + reason);
        toastService().logError(dialogParent(), u"Rechnung konnte nicht gedruckt werden: "_s + reason);
    }
}

// Starts a fetch of the bank data and then reads the import state again, so the stale check and
// the dunning block work with the new date. The order matters: read before the fetch, the old date
// would stay.
QCoro::Task<void> InvoiceDetailViewModel::fetchBankDataManually()
{
    const std::optional<qint64> officeId = state().office ? state().office->id : std::nullopt;
    if (!officeId || isFetchingBankData_ || !dependencies_.triggerBankFetch)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    setFlag(&InvoiceDetailViewModel::isFetchingBankData_, true);
    const auto clear = clearOnExit(alive, [this] { setFlag(&InvoiceDetailViewModel::isFetchingBankData_, false); });
    try {
        co_await dependencies_.triggerBankFetch(*officeId);
        if (!alive)
            co_return;
        // Without this reset loadBankSyncState would see the same office id and return without
        // reading.
        bankSyncOfficeId_.reset();
        co_await loadBankSyncState(officeId);
        if (!alive)
            co_return;
        toastService().logInfo(dialogParent(), u"Kontodaten wurden abgerufen."_s);
    } catch (...) {
        if (!alive)
            co_return;
        toastService().logError(dialogParent(), u"Kontodaten konnten nicht abgerufen werden."_s);
    }
}
