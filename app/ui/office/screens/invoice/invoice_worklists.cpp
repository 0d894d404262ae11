/*
 * Decides over the data the view model holds which prescriptions can be billed and which invoices
 * are open or closed, and works out their pills, due dates, names, search texts and orders. The
 * steps build on each other: rebuildBilledPrescriptionIds and the send dates have to be current
 * before bucketPrescriptions runs, and billableReasonFor reads the id sets that run leaves behind.
 * The id indexes hold places in the vectors, so reindex has to follow a change of the invoices or
 * prescriptions before the lookups by id are used. The current time comes in as an argument, so
 * one pass judges its rows by the same instant.
 */
#include "app/ui/office/screens/invoice/invoice_worklists.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <chrono>
#include <cmath>
#include <numeric>
#include <utility>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/auto_reminder_gate.h"
#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/utils/date_helpers.h"

using namespace Qt::StringLiterals;

namespace {


// These two stand in when there is no office row or its column is empty; kStaleReminderDays is
// fixed and has no office column here.
constexpr int kDefaultPaymentReminderAfterDays = 14;
constexpr int kDefaultDunningAfterReminderDays = 14;
constexpr int kStaleReminderDays = 14;

QString normalised(const QString& text)
{
    return text.trimmed().toLower();
}

// Stored states and types are nearly always plain lower-case words: those compare as they stand, which
// spares the copies trimming and lower-casing make for every row.
bool isPlainLowerWord(QStringView text)
{
    // An empty text passes as plain, which is right because normalising leaves it empty. A blank,
    // a capital or an umlaut sends the text down the copying path.
    for (QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || c == u'_'))
            return false;
    }
    return true;
}

// normalised(text) == word.
bool normalisedIs(const QString& text, QStringView word)
{
    // The shortcut holds because trimming and lower-casing would not change a plain lower-case
    // word. The word handed in has to be trimmed and lower-case itself, or nothing matches it.
    return isPlainLowerWord(text) ? text == word : normalised(text) == word;
}

int officeDays(const std::optional<Office>& office, std::optional<qint64> Office::*field, int fallback)
{
    // Just a missing value takes the fallback; a stored 0 is a value and is used as 0 days.
    if (!office || !((*office).*field))
        return fallback;
    return static_cast<int>(*((*office).*field));
}

QString dateText(const std::optional<DateTime>& value)
{
    // The day is the local one, so an instant late in the UTC evening can show the next day. A
    // missing date gives an empty text, which the searches skip.
    return value ? value->toLocal().toQDate().toString(u"dd.MM.yyyy"_s) : QString();
}

bool isOrphan(const PrescriptionWithDetails& row)
{
    return row.prescription.isOrphan();
}

int liveAppointmentCount(const PrescriptionWithDetails& row)
{
    // Cancelled appointments do not count: six appointments with two cancelled give 4.
    return static_cast<int>(std::count_if(row.appointments.begin(), row.appointments.end(),
                                          [](const Appointment& a) { return !a.wasCanceled(); }));
}

// Comparisons as objects rather than functions, so the sorts inline them.
// Missing values after present ones, in both directions of the comparison's caller.
template<class T>
constexpr auto compareMissingLast = [](const std::optional<T>& a, const std::optional<T>& b) {
    // Two missing values tie, which leaves their order to the row index in orderByKeys. A missing
    // value compares as the greater one against a present one.
    if (!a && !b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
};

template<class T>
constexpr auto compareValues = [](const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); };

constexpr auto compareTexts = [](const QString& a, const QString& b) {
    // Compares by character code, not by language rules: "Z" comes before "a", and "Ä" after "z".
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
};

// Computes each row's key once, then answers the row indexes ordered by their keys; equal keys keep the
// given order. Sorting (key, index) pairs keeps each comparison on contiguous memory.
template<class Key, class RowAt, class KeyOf, class Compare>
std::vector<std::size_t> orderByKeys(std::size_t count, RowAt rowAt, KeyOf keyOf, Compare compare, bool ascending)
{
    // The key is worked out count times in total. Inside the comparison it would be worked out
    // again for each pair compared, which is costly for names and dates.
    std::vector<std::pair<Key, std::size_t>> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed.emplace_back(keyOf(rowAt(i)), i);
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int c = compare(a.first, b.first);
        if (c != 0)
            return ascending ? c < 0 : c > 0;
        // std::sort does not keep equal elements in order by itself; the index does that. It is
        // compared upwards in both directions, so a descending sort does not turn ties around:
        // keys 5, 7, 5 descending give the places 1, 0, 2.
        return a.second < b.second;
    });
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const auto& entry : keyed)
        order.push_back(entry.second);
    return order;
}

// orderByKeys for whole-number keys. Where the keys' spread and the row count fit one 64-bit word together,
// each row sorts as that word (its key above, its index below), which keeps equal keys in the given order
// and sorts faster than pairs.
template<class RowAt, class KeyOf>
std::vector<std::size_t> orderByNumbers(std::size_t count, RowAt rowAt, KeyOf keyOf, bool ascending)
{
    // Without rows, low and high would keep their starting values and count - 1 below would wrap
    // around.
    if (count == 0)
        return {};
    std::vector<qint64> keys;
    keys.reserve(count);
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = std::numeric_limits<qint64>::min();
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 key = keyOf(rowAt(i));
        keys.push_back(key);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    // Subtracted as unsigned numbers, because the distance between two far apart signed keys can
    // overflow qint64. For low -5 and high 10 it is 15.
    const quint64 spread = quint64(high) - quint64(low);
    // Bits needed for the largest index, not for the count: three rows have indexes up to 2 and
    // need 2 bits, a single row needs none.
    const int indexBits = std::bit_width(quint64(count - 1));
    // Exactly 64 bits still fit. Beyond that the pairs take over, fed with the keys already
    // collected, so keyOf does not run a second time.
    if (std::bit_width(spread) + indexBits > 64)
        return orderByKeys<qint64>(
            count, [&](std::size_t i) { return keys[i]; }, [](qint64 key) { return key; }, compareValues<qint64>,
            ascending);
    std::vector<quint64> packed;
    packed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const quint64 above = quint64(keys[i]) - quint64(low);
        // Descending turns the key part around, not the index, so ties still keep their order.
        // Keys 10, 30, 20 have spread 20 and 2 index bits: ascending gives the words 0, 81, 42,
        // sorted 0, 42, 81, hence the places 0, 2, 1. Descending gives 80, 1, 42, hence 1, 2, 0.
        packed.push_back(((ascending ? above : spread - above) << indexBits) | quint64(i));
    }
    std::sort(packed.begin(), packed.end());
    // Shifting a 64-bit word by 64 is undefined, so a single row, which has no index bits, gets
    // its mask separately.
    const quint64 indexMask = indexBits == 0 ? 0 : (~quint64(0) >> (64 - indexBits));
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const quint64 word : packed)
        order.push_back(std::size_t(word & indexMask));
    return order;
}

template<class Row>
void applyOrder(std::vector<Row>& rows, const std::vector<std::size_t>& order)
{
    // The order has to name each place exactly once: the rows are moved out, so a repeated place
    // would yield an emptied row and a left-out one would lose its row.
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(rows[index]));
    rows = std::move(sorted);
}

// Orders the rows by their keys (stable).
template<class Row, class Key, class KeyOf, class Compare>
void sortByKeys(std::vector<Row>& rows, KeyOf keyOf, Compare compare, bool ascending)
{
    // The order is complete before applyOrder moves the first row, so keyOf reads just intact
    // rows.
    applyOrder(rows, orderByKeys<Key>(
                         rows.size(), [&](std::size_t i) -> const Row& { return rows[i]; }, keyOf, compare, ascending));
}

bool anyMatches(std::initializer_list<QString> texts, const QString& query)
{
    // The query has to be lower-cased already, as searchQuery returns it; here just the texts are.
    // Each text is searched by itself, so a match cannot run from one text into the next.
    for (const QString& text : texts) {
        if (!text.isEmpty() && text.toLower().contains(query))
            return true;
    }
    return false;
}

void keepLater(QHash<qint64, DateTime>& dates, qint64 key, const DateTime& date)
{
    // The latest date per key wins whatever order the e-mails come in; on equal dates the stored
    // one stays.
    const auto found = dates.constFind(key);
    if (found == dates.constEnd() || date.isAfter(*found))
        dates.insert(key, date);
}

std::optional<DateTime> lookupDate(const QHash<qint64, DateTime>& dates, std::optional<qint64> key)
{
    // A row that has no id yet has no date.
    if (!key)
        return std::nullopt;
    const auto found = dates.constFind(*key);
    return found == dates.constEnd() ? std::nullopt : std::optional<DateTime>(*found);
}

bool groupOverpaid(const InvoiceWorklistData& data, const BankTransaction& transaction, const Invoice& invoice)
{
    // The cents assigned to the invoice as a whole come before this booking's own amount: with a
    // total of 5000 cents and 6000 assigned, a booking of 30.00 counts as overpaid although it is
    // smaller than the total. Paying exactly the total is not overpaid.
    const std::optional<qint64> assigned = assignedCentsFor(data, invoice);
    // Rounded rather than cut off, because 19.99 * 100.0 is slightly below 1999 as a double and
    // would become 1998.
    const qint64 cents = assigned ? *assigned : std::llround(transaction.amount * 100.0);
    return cents > invoice.totalCents;
}

} // namespace

std::optional<qint64> integerOfTextForm(const Row& value)
{
    // Reads an id that may be stored as a number or as text: 42 and "42" both give 42. A
    // fractional number goes by its written form, so 42.0 becomes "42.0" and is refused, as are
    // null, booleans, lists and objects.
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number_integer())
        return value.get<qint64>();
    else if (value.is_number())
        text = QString::fromStdString(value.dump());
    else
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

QString billableReasonName(BillableReason reason)
{
    // These names are also the keys that filterPrescriptions looks up in the selected reasons, so
    // a changed name has to change wherever a selection is built. The empty text after the switch
    // is for a value outside the enum.
    switch (reason) {
    case BillableReason::manual: return u"manual"_s;
    case BillableReason::manualOrphan: return u"manualOrphan"_s;
    case BillableReason::complete: return u"complete"_s;
    case BillableReason::stale: return u"stale"_s;
    case BillableReason::patientRequest: return u"patientRequest"_s;
    case BillableReason::staleOrphan: return u"staleOrphan"_s;
    }
    return {};
}

QString toString(BillableReason reason)
{
    return u"BillableReason."_s + billableReasonName(reason);
}

BillableReasonPill billableReasonPillFor(BillableReason reason)
{
    // Teal marks the two reasons that rest on elapsed time, green the others. sortPrescriptions
    // orders the reason column by these labels, so a new wording also moves the rows.
    switch (reason) {
    case BillableReason::manual:
        return {u"Manuell"_s, kInvoicePillGreen, u"Das Rezept wurde manuell als abrechenbar markiert."_s};
    case BillableReason::manualOrphan:
        return {u"Manuell ohne Rezept"_s, kInvoicePillGreen, u"Termine ohne Rezept, manuell als abrechenbar markiert."_s};
    case BillableReason::complete:
        return {u"Termine erledigt"_s, kInvoicePillGreen,
                u"Alle Termine des Rezepts sind abgeschlossen — es kann abgerechnet werden."_s};
    case BillableReason::stale:
        return {u"Rezeptleiche"_s, kInvoicePillTeal,
                u"Die Frist ist abgelaufen: Der letzte Termin liegt lange zurück und der Patient hat auf die "
                u"Erinnerung nicht reagiert — bitte prüfen und abrechnen."_s};
    case BillableReason::patientRequest:
        return {u"Patientenwunsch"_s, kInvoicePillGreen,
                u"Der Patient hat per E-Mail bestätigt, dass er keine weiteren Termine benötigt — das Rezept kann "
                u"abgerechnet werden."_s};
    case BillableReason::staleOrphan:
        return {u"Terminleichen"_s, kInvoicePillTeal,
                u"Termine ohne Rezept, deren letzter lange zurückliegt — bitte prüfen und abrechnen."_s};
    }
    return {};
}

// Boils the sent e-mails down to the latest date per prescription or invoice. Open-appointment
// reminders are filed under the prescription id, payment reminders and dunning notices under the
// invoice id found in the metadata; deleted e-mails and other templates leave no trace.
InvoiceSendDates sendDatesFrom(const std::vector<SentEmail>& emails)
{
    InvoiceSendDates dates;
    for (const SentEmail& email : emails) {
        if (email.deleted)
            continue;
        const QString templateId = normalised(email.templateIdentifier);
        // Without a send time the creation time stands in, so the e-mail still counts.
        const DateTime date = email.sentAt ? *email.sentAt : email.createdAt;
        if (templateId == u"open_appointments_reminder") {
            if (email.prescriptionId)
                keepLater(dates.openAppointmentReminders, *email.prescriptionId, date);
            continue;
        }
        const bool reminder = templateId == u"invoice_reminder";
        if (!reminder && templateId != u"invoice_dunning")
            continue;
        // The key is tested first because reading a missing key from a const JSON object is
        // undefined. An e-mail whose invoice id cannot be read is left out.
        const std::optional<qint64> invoiceId =
            email.metadata.is_object() && email.metadata.contains("invoice_id") ? integerOfTextForm(email.metadata["invoice_id"])
                                                                                 : std::nullopt;
        if (!invoiceId)
            continue;
        keepLater(reminder ? dates.paymentReminders : dates.dunningNotices, *invoiceId, date);
    }
    return dates;
}

void InvoiceWorklistData::reindex()
{
    // The indexes store places, not pointers, and a place is right just for the vectors as they
    // stand now.
    invoiceIndex.clear();
    prescriptionIndex.clear();
    invoiceIndex.reserve(qsizetype(invoices.size()));
    prescriptionIndex.reserve(qsizetype(prescriptions.size()));
    // Back to front, so the first of an id is the last written: one hash step per row.
    for (std::size_t i = invoices.size(); i-- > 0;) {
        // With the ids 7, 9, 7 the writes for 7 are place 2 and then place 0, so 7 ends at the
        // first row. Rows without an id cannot be found through the index.
        if (invoices[i].id)
            invoiceIndex.insert(*invoices[i].id, static_cast<qsizetype>(i));
    }
    // Same rule as for the invoices, front to back: an id already present keeps its earlier place.
    for (std::size_t i = 0; i < prescriptions.size(); ++i) {
        const std::optional<qint64> id = prescriptions[i].prescription.id;
        if (id && !prescriptionIndex.contains(*id))
            prescriptionIndex.insert(*id, static_cast<qsizetype>(i));
    }
}

bool gkvEnabledFor(const std::optional<Office>& office)
{
    // Just an explicit false switches it off; while the office is not loaded or the column is
    // empty it counts as on.
    return !office || !office->gkvEnabled || *office->gkvEnabled;
}

// Counts full days by the local clock: sent on 1 March at 15:00, it is 1 on 3 March at 14:00 and 2
// from 15:00 on.
int wholeCalendarDaysSince(const DateTime& sent, const DateTime& now)
{
    // A send date in the future counts as 0 days rather than a negative number.
    if (now.isBefore(sent))
        return 0;
    const DateTime from = sent.toLocal();
    using namespace std::chrono;
    // Hours divided by 24 are just a first guess. Over the night the clocks go forward, noon to
    // noon is 23 hours and gives 0; the second loop then raises it to 1, and the first loop lowers
    // a guess that is too high.
    int days = static_cast<int>(duration_cast<hours>(now.difference(from)).count() / 24);
    // A clock change moves the estimate by at most one day either way.
    while (days > 0 && from.addCalendarDays(days).isAfter(now))
        --days;
    while (!from.addCalendarDays(days + 1).isAfter(now))
        ++days;
    return days;
}

void rebuildBilledPrescriptionIds(InvoiceWorklistData& data)
{
    // Has to run after the invoices change and before bucketPrescriptions, which drops each
    // prescription whose id is in this set. Invoices that do not count as billed leave their
    // prescription billable.
    data.billedPrescriptionIds.clear();
    for (const Invoice& invoice : data.invoices) {
        if (invoice.prescriptionId && invoiceCountsAsBilled(invoice))
            data.billedPrescriptionIds.insert(*invoice.prescriptionId);
    }
}

// Besides the list it returns, this fills the three id sets that billableReasonFor reads later.
// The checks run from exclusion to inclusion, so an early one also overrules a manual mark.
std::vector<PrescriptionWithDetails> bucketPrescriptions(InvoiceWorklistData& data, const DateTime& now)
{
    // Emptied first, or a prescription that has left the list would keep its old reason.
    data.completeIds.clear();
    data.staleIds.clear();
    data.confirmedStaleIds.clear();
    const DateTime threeMonthsAgo = monthsAgoClamped(now, 3);
    const DateTime twelveMonthsAgo = monthsAgoClamped(now, 12);
    const bool gkvEnabled = gkvEnabledFor(data.office);

    std::vector<PrescriptionWithDetails> billable;
    for (const PrescriptionWithDetails& row : data.prescriptions) {
        const Prescription& p = row.prescription;
        if (p.deleted)
            continue;
        // With gkvEnabled on, prescriptions of the insured type "law" stay out of this list; with
        // it off they are filed like the others.
        if (gkvEnabled && p.insuredType && *p.insuredType == u"law")
            continue;
        // Already on an invoice that counts, or closed without one: neither may be billed again.
        if ((p.id && data.billedPrescriptionIds.contains(*p.id)) || p.billingClosedAt)
            continue;
        const DateTime latest = latestBillingRelevantDate(row);
        // Stands before the manual mark is looked at, so a prescription older than twelve months
        // stays out even when marked by hand.
        if (latest.isBefore(twelveMonthsAgo))
            continue;
        // Pointers to the row's own appointments spare copying them; they hold because the
        // prescriptions are not changed during the loop.
        std::vector<const Appointment*> live;
        for (const Appointment& appointment : row.appointments) {
            if (!appointment.wasCanceled())
                live.push_back(&appointment);
        }
        // Without a live appointment there is nothing to bill, not even by hand. It also keeps the
        // test for past appointments below from being true over an empty list.
        if (live.empty())
            continue;
        // A missing number of appointments becomes 0, and countReached then stays false: such a
        // row gets in by the manual mark or as a stale one.
        const qint64 prescribed = p.numberOfAppointments.value_or(0);
        const bool countReached = prescribed > 0 && static_cast<qint64>(live.size()) >= prescribed;
        const bool allPast = std::all_of(live.begin(), live.end(), [&](const Appointment* a) { return a->end.isBefore(now); });
        // Six prescribed and six live ones that have all ended are complete. With the manual mark
        // four of six are enough, even if some are still to come.
        if ((countReached && allPast) || p.manuallyBillable) {
            billable.push_back(row);
            // A row without an id is listed but cannot be entered in the set; billableReasonFor
            // falls back to complete for it.
            if (p.id)
                data.completeIds.insert(*p.id);
            continue;
        }
        // All prescribed appointments are booked but at least one has not ended yet, so the row is
        // neither complete nor stale.
        if (countReached)
            continue;
        // The latest relevant date is less than three months back, so the treatment may still be
        // going on.
        if (!latest.isBefore(threeMonthsAgo))
            continue;
        const bool confirmed = p.noMoreAppointmentsConfirmedAt.has_value();
        // A stale prescription needs one of two things: the confirmation that no more appointments
        // are wanted, or a reminder that is at least 14 whole days old. A reminder of 1 March at
        // 10:00 counts from 15 March at 10:00.
        const std::optional<DateTime> reminder = lookupDate(data.sendDates.openAppointmentReminders, p.id);
        if (!confirmed && !(reminder && wholeCalendarDaysSince(*reminder, now) >= kStaleReminderDays))
            continue;
        billable.push_back(row);
        if (p.id) {
            data.staleIds.insert(*p.id);
            // Kept apart from the other stale ones so that the pill can name the patient's wish as
            // the reason.
            if (confirmed)
                data.confirmedStaleIds.insert(*p.id);
        }
    }
    return billable;
}

namespace {

enum class InvoiceBucket { open, closed, none };

// The one rule for both bucketInvoices and sortedInvoiceBuckets, so the two cannot file an invoice
// differently.
InvoiceBucket invoiceBucketOf(const Invoice& invoice, const DateTime& cutoff)
{
    // Declared before the view and outside the branch, because status may point into it until the
    // function ends.
    QString lowered;
    QStringView status = invoice.status;
    if (!isPlainLowerWord(status)) {
        lowered = invoice.status.toLower();
        status = lowered;
    }
    // Paid and cancelled ones (isInvoiceCancelled, from the status already lower-cased; blanks are not touched
    // by that) are closed whatever their type; storno invoices too whatever their state; issued ones once
    // older than the cutoff.
    if (status == u"paid" || status.trimmed() == u"cancelled")
        return InvoiceBucket::closed;
    if (normalisedIs(invoice.type, u"storno"))
        return InvoiceBucket::closed;
    // An invoice created exactly at the cutoff is still open.
    if (status == u"issued")
        return invoice.createdAt.isBefore(cutoff) ? InvoiceBucket::closed : InvoiceBucket::open;
    // In any other state the invoice appears in neither list.
    return InvoiceBucket::none;
}

} // namespace

InvoiceBuckets bucketInvoices(const InvoiceWorklistData& data, const DateTime& now)
{
    // Worked out once for the whole pass. The buckets hold copies in the order of the data;
    // sortedInvoiceBuckets picks places instead.
    const DateTime cutoff = monthsAgoClamped(now, 12);
    InvoiceBuckets buckets;
    for (const Invoice& invoice : data.invoices) {
        switch (invoiceBucketOf(invoice, cutoff)) {
        case InvoiceBucket::open: buckets.open.push_back(invoice); break;
        case InvoiceBucket::closed: buckets.closed.push_back(invoice); break;
        case InvoiceBucket::none: break;
        }
    }
    return buckets;
}

BillableReason billableReasonFor(const InvoiceWorklistData& data, const PrescriptionWithDetails& row)
{
    const Prescription& p = row.prescription;
    // The manual mark comes first, so a row that is also complete by its appointments still shows
    // as manual.
    if (p.manuallyBillable)
        return isOrphan(row) ? BillableReason::manualOrphan : BillableReason::manual;
    // Whatever is not among the stale ids is reported as complete, so the answer means something
    // just for rows that bucketPrescriptions listed, and just after it ran.
    if (!p.id || !data.staleIds.contains(*p.id))
        return BillableReason::complete;
    // An orphan never shows the patient's wish: even when confirmed it falls through to
    // staleOrphan.
    if (!isOrphan(row) && data.confirmedStaleIds.contains(*p.id))
        return BillableReason::patientRequest;
    return isOrphan(row) ? BillableReason::staleOrphan : BillableReason::stale;
}

std::optional<DateTime> reminderSentDate(const InvoiceWorklistData& data, const PrescriptionWithDetails& row)
{
    return lookupDate(data.sendDates.openAppointmentReminders, row.prescription.id);
}

DateTime invoiceDueDate(const InvoiceWorklistData& data, const Invoice& invoice)
{
    // Calendar days in local time, not blocks of 24 hours, so the time of day survives a clock
    // change. With the default of 14 days an invoice of 1 March is due on 15 March.
    return invoice.createdAt.toLocal().addCalendarDays(
        officeDays(data.office, &Office::paymentReminderAfterDays, kDefaultPaymentReminderAfterDays));
}

std::optional<qint64> assignedCentsFor(const InvoiceWorklistData& data, const Invoice& invoice)
{
    if (!invoice.id)
        return std::nullopt;
    // No entry differs from an entry of 0: without one, groupOverpaid falls back to the booking's
    // own amount.
    const auto found = data.assignedCents.constFind(*invoice.id);
    return found == data.assignedCents.constEnd() ? std::nullopt : std::optional<qint64>(*found);
}

std::optional<DateTime> paymentReminderSentDate(const InvoiceWorklistData& data, const Invoice& invoice)
{
    return lookupDate(data.sendDates.paymentReminders, invoice.id);
}

std::optional<DateTime> dunningSentDate(const InvoiceWorklistData& data, const Invoice& invoice)
{
    return lookupDate(data.sendDates.dunningNotices, invoice.id);
}

// Answers the next date that matters for an unpaid invoice. The latest stage reached decides: a
// dunning notice before a payment reminder, and that before the plain due date. A reminder of 1
// March with the default of 14 days gives "Mahnung fällig am" 15 March.
std::optional<EscalationStep> nextEscalationInfo(const InvoiceWorklistData& data, const Invoice& invoice)
{
    if (invoice.status.toLower() == u"paid")
        return std::nullopt;
    const std::optional<qint64> assigned = assignedCentsFor(data, invoice);
    // More than the total ends the escalation; with exactly the total assigned, the dates go on
    // until the status says paid.
    if (assigned && *assigned > invoice.totalCents)
        return std::nullopt;
    if (const std::optional<DateTime> dunning = dunningSentDate(data, invoice)) {
        const int days = officeDays(data.office, &Office::invoiceDunningAfterDays, kDefaultInvoiceDunningAfterDays);
        return EscalationStep{u"Zahlungsfrist bis"_s, dunning->toLocal().addCalendarDays(days)};
    }
    if (const std::optional<DateTime> reminder = paymentReminderSentDate(data, invoice)) {
        const int days = officeDays(data.office, &Office::dunningAfterReminderDays, kDefaultDunningAfterReminderDays);
        return EscalationStep{u"Mahnung fällig am"_s, reminder->toLocal().addCalendarDays(days)};
    }
    return EscalationStep{u"Fällig am"_s, invoiceDueDate(data, invoice)};
}

// True when automatic dunning is on and the notice is due by its dates, but the bank data cannot
// vouch that no payment came in. The checks before the last one rule out invoices for which no
// notice is due at all.
bool isDunningHeld(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now)
{
    // An unset switch counts as off, and then there is nothing to hold back.
    if (!data.office || !data.office->autoSendDunning.value_or(false))
        return false;
    if (normalised(invoice.status) != u"issued")
        return false;
    if (!invoice.id || dunningSentDate(data, invoice))
        return false;
    const std::optional<qint64> assigned = assignedCentsFor(data, invoice);
    // Here exactly the total is enough, as nothing is left to dun for.
    if (assigned && *assigned >= invoice.totalCents)
        return false;
    const std::optional<DateTime> reminder = paymentReminderSentDate(data, invoice);
    const int days = officeDays(data.office, &Office::dunningAfterReminderDays, kDefaultDunningAfterReminderDays);
    // The wait after the reminder is not over, or there was no reminder to count from.
    if (!reminder || wholeCalendarDaysSince(*reminder, now) < days)
        return false;
    using namespace std::chrono;
    // One of four is enough: no connected account, a failed last fetch, no fetch so far, or a
    // fetch more than 24 hours old. Exactly 24 hours still counts as fresh.
    return !officeBankAccountConnected(&*data.office) || data.bankLastFetchFailed || !data.bankLastFetchedAt
           || now.difference(*data.bankLastFetchedAt) > microseconds(hours(24));
}

std::optional<InvoiceStatusPill> invoiceStatusPill(const InvoiceWorklistData& data, const Invoice& invoice,
                                                   const DateTime& now)
{
    // Brings together what the pill depends on. The result changes with time alone, as the dunning
    // dates and the age of the last bank fetch are measured against now.
    const int dunningDays = officeDays(data.office, &Office::invoiceDunningAfterDays, kDefaultInvoiceDunningAfterDays);
    return invoiceStatusPillFor(assignedCentsFor(data, invoice), dunningDays, dunningSentDate(data, invoice), invoice,
                                paymentReminderSentDate(data, invoice).has_value(), now,
                                isDunningHeld(data, invoice, now));
}

bool invoiceStatusPillMayBeRed(const InvoiceWorklistData& data, const Invoice& invoice)
{
    // Of the pills only "Überzahlt" (more assigned than the total) and "Überfällig" (after a dunning notice)
    // are red.
    const std::optional<qint64> assigned = assignedCentsFor(data, invoice);
    // A cheap test ahead of the full pill, made of two hash lookups. It may say yes too often but
    // must not miss a red pill: a new red case has to be added here too, or invoiceStatusPillIsRed
    // answers false for it.
    return (assigned && *assigned > invoice.totalCents) || (invoice.id && data.sendDates.dunningNotices.contains(*invoice.id));
}

bool invoiceStatusPillIsRed(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now)
{
    // Any other invoice is passed over without working out its pill.
    if (!invoiceStatusPillMayBeRed(data, invoice))
        return false;
    // Having a dunning notice is not enough, as its deadline may still lie ahead, so the real pill
    // has the last word.
    const std::optional<InvoiceStatusPill> pill = invoiceStatusPill(data, invoice, now);
    return pill && pill->color == kInvoicePillRed;
}

QString invoiceStatusKeyFor(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now)
{
    // The label is both the key of the status filter and the sort key of the status column. An
    // invoice without a pill has the empty key.
    const std::optional<InvoiceStatusPill> pill = invoiceStatusPill(data, invoice, now);
    return pill ? pill->label : QString();
}

InvoiceStatusPill closedInvoiceStatusPill(const Invoice& invoice)
{
    // The first match wins: a cancelled invoice shows "Storniert" even if it is a storno or was
    // exported.
    if (isInvoiceCancelled(invoice))
        return {u"Storniert"_s, kInvoicePillTeal};
    if (normalised(invoice.type) == u"storno")
        return {u"Stornorechnung"_s, kInvoicePillTeal};
    if (invoice.datevExportedAt)
        return {u"Exportiert"_s, kInvoicePillGreen};
    return {u"Abgeschlossen"_s, kInvoicePillGreen};
}

const PrescriptionWithDetails* detailsForPrescriptionId(const InvoiceWorklistData& data, std::optional<qint64> id)
{
    if (!id)
        return nullptr;
    const auto found = data.prescriptionIndex.constFind(*id);
    // The pointer leads into the vector itself and holds until the prescriptions are replaced. The
    // place is used without a range check, so an index older than the vector would read a wrong
    // row or past the end.
    if (found != data.prescriptionIndex.constEnd())
        return &data.prescriptions[static_cast<std::size_t>(*found)];
    return nullptr;
}

const PrescriptionWithDetails* detailsForPrescriptionId(const std::vector<PrescriptionWithDetails>& rows,
                                                        std::optional<qint64> id)
{
    // Without this check a missing id would equal the missing id of a row not yet stored and
    // return that row. This overload walks the list, for rows the index does not cover.
    if (!id)
        return nullptr;
    for (const PrescriptionWithDetails& row : rows) {
        if (row.prescription.id == id)
            return &row;
    }
    return nullptr;
}

const Patient* patientForPrescription(const InvoiceWorklistData& data, const PrescriptionWithDetails& row)
{
    if (!row.prescription.patientId)
        return nullptr;
    // The pointer refers to the entry in the hash and holds until the patients change.
    const auto found = data.patients.constFind(*row.prescription.patientId);
    return found == data.patients.constEnd() ? nullptr : &*found;
}

const Patient* patientForInvoice(const InvoiceWorklistData& data, const Invoice& invoice)
{
    const auto found = data.patients.constFind(invoice.patientId);
    return found == data.patients.constEnd() ? nullptr : &*found;
}

std::optional<DateTime> latestDateForInvoice(const InvoiceWorklistData& data, const Invoice& invoice)
{
    return invoiceLatestAppointmentDate(detailsForPrescriptionId(data, invoice.prescriptionId));
}

QString appointmentsTextForInvoice(const InvoiceWorklistData& data, const Invoice& invoice)
{
    return invoiceAppointmentsText(detailsForPrescriptionId(data, invoice.prescriptionId));
}

QString patientNameForInvoice(const InvoiceWorklistData& data, const Invoice& invoice)
{
    const QString name = invoicePatientName(invoice, detailsForPrescriptionId(data, invoice.prescriptionId));
    if (name == u"Patient "_s + QString::number(invoice.patientId)) {
        if (const Patient* patient = patientForInvoice(data, invoice)) {
            const QString formatted = patient->formattedName().trimmed();
            if (!formatted.isEmpty())
                return formatted;
        }
    }
    return name;
}

QString prescriptionPatientName(const InvoiceWorklistData& data, const PrescriptionWithDetails& row)
{
    // The names on the prescription come first, and one of them is enough: a last name alone is
    // shown alone. The patient record is asked just when both are missing or blank.
    QStringList parts;
    for (const std::optional<QString>& part : {row.prescription.firstName, row.prescription.lastName}) {
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (!parts.isEmpty())
        return parts.join(u' ');
    if (const Patient* patient = patientForPrescription(data, row))
        return patient->formattedName();
    return {};
}

QString prescriptionAppointmentCountText(const PrescriptionWithDetails& row)
{
    // Four live appointments of six prescribed read "4 von 6". Without a prescribed number there
    // is nothing to compare with and the text stays empty.
    const qint64 prescribed = row.prescription.numberOfAppointments.value_or(0);
    if (prescribed == 0)
        return {};
    return QString::number(liveAppointmentCount(row)) + u" von "_s + QString::number(prescribed);
}

const Invoice* invoiceForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    // The matched id goes before the plain invoice id. If the matched one is not among the
    // invoices, the other is not tried.
    const std::optional<qint64> id = transaction.matchedInvoiceId ? transaction.matchedInvoiceId : transaction.invoiceId;
    if (!id)
        return nullptr;
    const auto found = data.invoiceIndex.constFind(*id);
    return found == data.invoiceIndex.constEnd() ? nullptr : &data.invoices[static_cast<std::size_t>(*found)];
}

QString invoiceNumberForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    const Invoice* invoice = invoiceForBankTransaction(data, transaction);
    return invoice ? formatInvoiceNumber(*invoice) : u"-"_s;
}

QString matchedInvoiceNumberForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    // The number stored with the booking goes first, so it shows even when the invoice itself is
    // not in the data. If it is blank the invoice is looked up, and "-" remains when that fails
    // too.
    const QString matched = transaction.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
    return matched.isEmpty() ? invoiceNumberForBankTransaction(data, transaction) : matched;
}

QString bankTransactionStatusLabel(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    // A mismatch is named by its direction: for a total of 50.00, 30.00 assigned reads
    // "Teilzahlung" and 60.00 "Überzahlt". Without a known invoice the direction is open and the
    // general label stays.
    if (transaction.matchingStatus == u"amount_mismatch") {
        if (const Invoice* invoice = invoiceForBankTransaction(data, transaction))
            return groupOverpaid(data, transaction, *invoice) ? u"Überzahlt"_s : u"Teilzahlung"_s;
    }
    return BankTransactionDisplay(transaction).statusLabel();
}

QColor bankTransactionStatusColor(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    // Just an overpayment changes the colour; a part payment keeps the general one.
    if (transaction.matchingStatus == u"amount_mismatch") {
        const Invoice* invoice = invoiceForBankTransaction(data, transaction);
        if (invoice && groupOverpaid(data, transaction, *invoice))
            return kInvoicePillRed;
    }
    return BankTransactionDisplay(transaction).statusColor();
}

QString statusTooltipForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction)
{
    const Invoice* invoice = invoiceForBankTransaction(data, transaction);
    if (!invoice) {
        // Neither id led to an invoice, but the booking may carry a public number. Comparing it
        // with the formatted numbers walks all invoices in the worst case, so it is done just for
        // this tooltip, which can then name the invoice total.
        const QString matched = transaction.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
        if (!matched.isEmpty()) {
            for (const Invoice& candidate : data.invoices) {
                if (formatInvoiceNumber(candidate) == matched) {
                    invoice = &candidate;
                    break;
                }
            }
        }
    }
    const bool overpaid =
        transaction.matchingStatus == u"amount_mismatch" && invoice && groupOverpaid(data, transaction, *invoice);
    return BankTransactionDisplay(transaction)
        .statusTooltip(matchedInvoiceNumberForBankTransaction(data, transaction),
                       invoice ? std::optional<QString>(formatInvoiceTotal(*invoice)) : std::nullopt, overpaid);
}

std::vector<BankTransaction> listedBankTransactions(const std::vector<BankTransaction>& transactions)
{
    std::vector<BankTransaction> listed;
    for (const BankTransaction& transaction : transactions) {
        // Outgoing bookings stay out, except chargebacks, which are kept whatever their amount.
        if (!transaction.deleted && (transaction.amount > 0 || BankTransactionDisplay(transaction).isChargeback()))
            listed.push_back(transaction);
    }
    return listed;
}

std::vector<BankTransaction> chargebackTransactions(const std::vector<BankTransaction>& listed)
{
    std::vector<BankTransaction> chargebacks;
    for (const BankTransaction& transaction : listed) {
        // Narrower than the list it reads: settled chargebacks are listed bookings too but are
        // left out here.
        if (BankTransactionDisplay(transaction).isUnsettledChargeback())
            chargebacks.push_back(transaction);
    }
    return chargebacks;
}

bool hasHiddenChargebacks(const std::vector<BankTransaction>& listed, const QSet<QString>& selectedStatuses)
{
    // Selecting "reversal" shows the negative bookings in filterBankTransactions, so nothing is
    // hidden then. An empty selection does not show them, so it can hide chargebacks as well.
    if (selectedStatuses.contains(u"reversal"_s))
        return false;
    return std::any_of(listed.begin(), listed.end(),
                       [](const BankTransaction& t) { return BankTransactionDisplay(t).isUnsettledChargeback(); });
}

QString searchQuery(const QString& text)
{
    // The filters lower-case just the row texts, so a query that did not pass through here would
    // miss on capitals and outer blanks.
    return text.trimmed().toLower();
}

std::vector<PrescriptionWithDetails> filterPrescriptions(const InvoiceWorklistData& data,
                                                         const std::vector<PrescriptionWithDetails>& rows,
                                                         const QSet<QString>& selectedReasons, const QString& query)
{
    std::vector<PrescriptionWithDetails> kept;
    for (const PrescriptionWithDetails& row : rows) {
        // No selected reason means no filter, not an empty list.
        if (!selectedReasons.isEmpty() && !selectedReasons.contains(billableReasonName(billableReasonFor(data, row))))
            continue;
        // Matches what the row displays rather than raw values: "4 von" finds rows by their
        // appointment count, "03.2025" by the month of a date.
        if (!query.isEmpty()
            && !anyMatches({prescriptionPatientName(data, row), prescriptionAppointmentCountText(row),
                            dateText(row.prescription.date), dateText(latestBillingRelevantDate(row))},
                           query))
            continue;
        kept.push_back(row);
    }
    return kept;
}

QString invoiceSearchText(const InvoiceWorklistData& data, const Invoice& invoice)
{
    QString joined;
    // The same six texts as in the unprepared search of filterInvoices. Both have to be changed
    // together, or a search would find different rows depending on which path it takes.
    for (const QString& text : {formatInvoiceNumber(invoice), patientNameForInvoice(data, invoice),
                                appointmentsTextForInvoice(data, invoice), dateText(latestDateForInvoice(data, invoice)),
                                dateText(invoice.createdAt), formatInvoiceTotal(invoice)}) {
        if (text.isEmpty())
            continue;
        // The line break keeps neighbouring texts apart, so that the end of the number and the
        // start of the name do not form a match together.
        if (!joined.isEmpty())
            joined += u'\n';
        joined += text.toLower();
    }
    return joined;
}

std::vector<QString> invoiceSearchTexts(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows)
{
    std::vector<QString> texts;
    // One text per row at the same place, as filterInvoices pairs them by index. After a change of
    // order the texts have to be made again.
    texts.reserve(rows.size());
    for (const Invoice& invoice : rows)
        texts.push_back(invoiceSearchText(data, invoice));
    return texts;
}

SubstringSearch::SubstringSearch(QString query) : query_(std::move(query))
{
    // Prepares how far the search window may jump, judged by the character under its last place.
    // For "abcab" the jumps are a 1, b 3, c 2, and 5 for characters that do not occur.
    const qsizetype length = query_.size();
    shift_.fill(length);
    // Characters sharing a low byte share a slot and keep the smallest shift: never a match skipped.
    for (qsizetype i = 0; i + 1 < length; ++i)
        shift_[query_[i].unicode() & 0xFF] = length - 1 - i;
}

bool SubstringSearch::foundIn(QStringView text) const
{
    const qsizetype length = query_.size();
    // The table needs at least two characters. The empty query is found in each text, a single
    // character by a plain search.
    if (length < 2)
        return length == 0 || text.contains(query_.front());
    // Negative when the text is shorter than the query; the loop then does not run.
    const qsizetype end = text.size() - length;
    const char16_t* haystack = text.utf16();
    const char16_t* needle = QStringView(query_).utf16();
    const char16_t last = needle[length - 1];
    for (qsizetype at = 0; at <= end;) {
        const char16_t under = haystack[at + length - 1];
        // The last character is tested first, which rules out most windows without comparing the
        // rest. Searching "abcab" in "xxcxabcab" looks at the windows 0, 1 and 4: "a" jumps by 1,
        // a failed comparison under "b" by 3, and window 4 matches.
        if (under == last && std::equal(needle, needle + length - 1, haystack + at))
            return true;
        at += shift_[under & 0xFF];
    }
    return false;
}

std::vector<Invoice> filterInvoices(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows,
                                    const QSet<QString>& selectedStatuses, bool applyStatusFilter,
                                    const QString& query, const DateTime& now, const std::vector<QString>* rowTexts)
{
    std::vector<Invoice> kept;
    // No selected status means no filter, and then no pill is worked out at all.
    const bool byStatus = applyStatusFilter && !selectedStatuses.isEmpty();
    // The searched texts of one invoice lie on separate lines: a query spanning two would match across them.
    const bool prepared = rowTexts && rowTexts->size() == rows.size() && !query.contains(u'\n');
    const SubstringSearch search(prepared ? query : QString());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Invoice& invoice = rows[i];
        // Comes before the text search and needs the pill of the row at this moment, so the same
        // rows can pass differently at a later time.
        if (byStatus && !selectedStatuses.contains(invoiceStatusKeyFor(data, invoice, now)))
            continue;
        if (!query.isEmpty()) {
            const bool matches = prepared ? search.foundIn((*rowTexts)[i])
                                          : anyMatches({formatInvoiceNumber(invoice), patientNameForInvoice(data, invoice),
                                                        appointmentsTextForInvoice(data, invoice),
                                                        dateText(latestDateForInvoice(data, invoice)),
                                                        dateText(invoice.createdAt), formatInvoiceTotal(invoice)},
                                                       query);
            if (!matches)
                continue;
        }
        kept.push_back(invoice);
    }
    return kept;
}

std::vector<BankTransaction> filterBankTransactions(const InvoiceWorklistData& data,
                                                    const std::vector<BankTransaction>& rows,
                                                    const QSet<QString>& selectedStatuses, const QString& query)
{
    std::vector<BankTransaction> kept;
    const bool showReversals = selectedStatuses.contains(u"reversal"_s);
    for (const BankTransaction& transaction : rows) {
        // The sign decides which filter applies: negative bookings depend on "reversal" alone and
        // are not checked against their own status. With just "unmatched" selected, a booking of
        // -50 is hidden even if its status is "unmatched".
        if (transaction.amount < 0) {
            if (!showReversals)
                continue;
        } else if (!selectedStatuses.isEmpty()) {
            const QString status = transaction.matchingStatus.trimmed();
            // A blank status is filed as "unmatched", so a booking without a state appears under
            // that selection.
            if (!selectedStatuses.contains(status.isEmpty() ? u"unmatched"_s : status))
                continue;
        }
        if (!query.isEmpty()) {
            const BankTransactionDisplay display(transaction);
            // The texts as displayed, including the formatted amount and IBAN, so a query has to
            // be written the way the row shows it.
            if (!anyMatches({display.formattedCounterpartyName(), display.formattedSubject(),
                             display.formattedCounterpartyIban(), display.formattedAmount(),
                             dateText(transaction.bookingDate), invoiceNumberForBankTransaction(data, transaction),
                             display.statusLabel()},
                            query))
                continue;
        }
        kept.push_back(transaction);
    }
    return kept;
}

void sortPrescriptions(const InvoiceWorklistData& data, std::vector<PrescriptionWithDetails>& rows,
                       const std::optional<QString>& column, bool ascending)
{
    using Row = PrescriptionWithDetails;
    const auto byDate = [](const Row& r) { return latestBillingRelevantDate(r); };
    // Without a chosen column the newest comes first, whatever the ascending argument says. A
    // column name not listed below leaves the rows as they are.
    if (!column) {
        sortByKeys<Row, DateTime>(rows, byDate, compareValues<DateTime>, false);
        return;
    }
    if (*column == u"date") {
        sortByKeys<Row, DateTime>(rows, byDate, compareValues<DateTime>, ascending);
    } else if (*column == u"patient") {
        // Sorts by the names on the prescription alone, first name first; the patient record is
        // not asked. Rows without a name have an empty key and lead in ascending order.
        sortByKeys<Row, QString>(
            rows,
            [](const Row& r) {
                QStringList parts;
                for (const std::optional<QString>& part : {r.prescription.firstName, r.prescription.lastName}) {
                    if (part && !part->trimmed().isEmpty())
                        parts.append(part->trimmed());
                }
                return parts.join(u' ');
            },
            compareTexts, ascending);
    } else if (*column == u"appointments") {
        sortByKeys<Row, int>(rows, liveAppointmentCount, compareValues<int>, ascending);
    } else if (*column == u"reason") {
        // Ordered by the visible label, so the order is alphabetical and not that of the enum.
        sortByKeys<Row, QString>(
            rows, [&](const Row& r) { return billableReasonPillFor(billableReasonFor(data, r)).label; }, compareTexts,
            ascending);
    } else if (*column == u"reminder") {
        sortByKeys<Row, std::optional<DateTime>>(
            rows, [&](const Row& r) { return reminderSentDate(data, r); }, compareMissingLast<DateTime>, ascending);
    }
}

namespace {

// The order of the invoices rowAt(0 .. count - 1) by a column key; none for an unknown key.
template<class RowAt>
std::optional<std::vector<std::size_t>> invoiceOrder(const InvoiceWorklistData& data, std::size_t count, RowAt rowAt,
                                                     const QString& column, bool ascending, const DateTime& now)
{
    using Row = Invoice;
    using MaybeDate = std::optional<DateTime>;
    // Answers places instead of moving rows, so sortInvoices and sortedInvoiceBuckets can both
    // apply it to lists that merely pick from the invoices.
    if (column == u"number")
        return orderByKeys<QString>(count, rowAt, formatInvoiceNumber, compareTexts, ascending);
    if (column == u"patient")
        return orderByKeys<QString>(count, rowAt, [&](const Row& r) { return patientNameForInvoice(data, r); },
                                    compareTexts, ascending);
    if (column == u"latestDate")
        return orderByKeys<MaybeDate>(count, rowAt, [&](const Row& r) { return latestDateForInvoice(data, r); },
                                      compareMissingLast<DateTime>, ascending);
    if (column == u"total")
        return orderByKeys<qint64>(count, rowAt, [](const Row& r) { return r.totalCents; }, compareValues<qint64>,
                                   ascending);
    if (column == u"createdAt")
        return orderByKeys<DateTime>(count, rowAt, [](const Row& r) { return r.createdAt; }, compareValues<DateTime>,
                                     ascending);
    // Alphabetical by label. The pill is worked out once per row with the same now, so a label
    // cannot change in the middle of the sort.
    if (column == u"status")
        return orderByKeys<QString>(count, rowAt, [&](const Row& r) { return invoiceStatusKeyFor(data, r, now); },
                                    compareTexts, ascending);
    if (column == u"paymentReminder")
        return orderByKeys<MaybeDate>(count, rowAt, [&](const Row& r) { return paymentReminderSentDate(data, r); },
                                      compareMissingLast<DateTime>, ascending);
    if (column == u"dunningSent")
        return orderByKeys<MaybeDate>(count, rowAt, [&](const Row& r) { return dunningSentDate(data, r); },
                                      compareMissingLast<DateTime>, ascending);
    if (column == u"dueDate")
        return orderByKeys<DateTime>(
            count, rowAt,
            [&](const Row& r) {
                // Sorts by the date of the next step, so a reminded invoice moves to its dunning
                // date. Paid and overpaid ones have no step and use the plain due date, so each
                // row has a key.
                const std::optional<EscalationStep> step = nextEscalationInfo(data, r);
                return step ? step->date : invoiceDueDate(data, r);
            },
            compareValues<DateTime>, ascending);
    return std::nullopt;
}

} // namespace

PickedRows<Invoice> sortInvoices(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows, const QString& column,
                                 bool ascending, const DateTime& now)
{
    const auto order = invoiceOrder(
        data, rows.size(), [&](std::size_t i) -> const Invoice& { return rows[i]; }, column, ascending, now);
    // Just the picks are reordered. An unknown column returns the rows in the order they came in.
    return order ? rows.reordered(*order) : rows;
}

InvoiceLists sortedInvoiceBuckets(const InvoiceWorklistData& data, const DateTime& now, const InvoiceListOrder& open,
                                  const InvoiceListOrder& closed)
{
    using Index = PickedRows<Invoice>::Index;
    // Files and orders the invoices in one go, working with places in data.invoices rather than
    // copies of the rows.
    const DateTime cutoff = monthsAgoClamped(now, 12);
    std::vector<Index> openPicks;
    std::vector<Index> closedPicks;
    for (std::size_t i = 0; i < data.invoices.size(); ++i) {
        switch (invoiceBucketOf(data.invoices[i], cutoff)) {
        case InvoiceBucket::open: openPicks.push_back(Index(i)); break;
        case InvoiceBucket::closed: closedPicks.push_back(Index(i)); break;
        case InvoiceBucket::none: break;
        }
    }
    // Working out a local calendar date is costly: a row whose creation is the one its place had before
    // keeps its due date.
    const int days = officeDays(data.office, &Office::paymentReminderAfterDays, kDefaultPaymentReminderAfterDays);
    // Each remembered due date was reckoned with this number of days, so a change of the office
    // setting makes all of them wrong at once.
    if (data.dueDatesDays != days) {
        data.dueDates.clear();
        data.dueDatesDays = days;
    }
    // One entry per place in the invoices. Entries of places that remain are kept and checked one
    // by one when read.
    data.dueDates.resize(data.invoices.size());
    const Invoice* first = data.invoices.empty() ? nullptr : &data.invoices[0];
    const auto dueDateKey = [&](const Invoice& r) {
        // The place comes from the address, so r has to be a reference into data.invoices; a copy
        // of the invoice would point outside the cache. rowAt below returns such a reference.
        InvoiceWorklistData::DueDate& known = data.dueDates[std::size_t(&r - first)];
        const qint64 created = r.createdAt.microsecondsSinceEpoch();
        // The due date depends on nothing but the creation and the days. If a new invoice at the
        // front shifts the rows, the creations at most places differ and those dates are worked
        // out again; equal creations may share one.
        if (!known.known || known.created != created)
            known = {true, created, invoiceDueDate(data, r).microsecondsSinceEpoch()};
        return known.due;
    };
    const auto sorted = [&](std::vector<Index> picks, const InvoiceListOrder& wanted, bool isOpen) {
        const auto rowAt = [&](std::size_t i) -> const Invoice& { return data.invoices[picks[i]]; };
        std::optional<std::vector<std::size_t>> order;
        // The default orders sort plain numbers: the due date's and the creation's instants.
        if (wanted.column)
            order = invoiceOrder(data, picks.size(), rowAt, *wanted.column, wanted.ascending, now);
        else if (isOpen)
            order = orderByNumbers(picks.size(), rowAt, dueDateKey, true);
        else
            order = orderByNumbers(
                picks.size(), rowAt, [](const Invoice& r) { return r.createdAt.microsecondsSinceEpoch(); }, false);
        // An unknown column leaves no order, and the picks keep the order of the data.
        if (order) {
            std::vector<Index> ordered;
            ordered.reserve(picks.size());
            // The order speaks of places within the picks, not within the invoices, so it is
            // translated back: picks 4, 8, 9 with the order 2, 0, 1 become 9, 4, 8.
            for (std::size_t at : *order)
                ordered.push_back(picks[at]);
            picks = std::move(ordered);
        }
        return PickedRows<Invoice>(data.invoices, std::move(picks));
    };
    return {sorted(std::move(openPicks), open, true), sorted(std::move(closedPicks), closed, false)};
}

void sortBankTransactions(const InvoiceWorklistData& data, std::vector<BankTransaction>& rows, const QString& column,
                          bool ascending)
{
    using Row = BankTransaction;
    // Sorts by what the row shows, where the name is concerned, and by the raw value for amount
    // and date. Ties keep their given order, and an unknown column changes nothing.
    if (column == u"name") {
        sortByKeys<Row, QString>(rows, [](const Row& r) { return BankTransactionDisplay(r).formattedCounterpartyName(); },
                                 compareTexts, ascending);
    } else if (column == u"amount") {
        sortByKeys<Row, double>(rows, [](const Row& r) { return r.amount; }, compareValues<double>, ascending);
    } else if (column == u"date") {
        sortByKeys<Row, DateTime>(rows, [](const Row& r) { return r.bookingDate; }, compareValues<DateTime>, ascending);
    } else if (column == u"status") {
        // Uses the label that tells "Überzahlt" from "Teilzahlung", so bookings with the same
        // stored status can land in different places.
        sortByKeys<Row, QString>(rows, [&](const Row& r) { return bankTransactionStatusLabel(data, r); }, compareTexts,
                                 ascending);
    }
}
