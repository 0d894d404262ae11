/*
 * Computes receivables, payment durations and revenue from invoices and bank transactions.
 * FinanceInputs first condenses the transactions into two lookups by invoice id, the assigned
 * cents and the latest booking date; the metrics then walk the invoice list and consult them.
 * isPaid and isOpen split the invoices for all metrics and never both hold, while drafts and
 * cancelled invoices are in neither group.
 */
#include "app/data/statistics/finance_metrics.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/data/billing/invoice_badge_utils.h"

using namespace Qt::Literals::StringLiterals;

// Keeps a pointer to the invoice list, which must outlive this object. The two lookups are
// computed once, so changed transactions need a new FinanceInputs.
FinanceInputs::FinanceInputs(const std::vector<Invoice>& invoiceList, const std::vector<BankTransaction>& transactions)
    : invoices(&invoiceList),
      assignedCents(assignedCentsByInvoiceId(transactions)),
      paymentDates(statistics::paymentDateByInvoiceId(transactions))
{
}

namespace statistics {

namespace {

constexpr quint32 kPaidGreen = 0x4FA571;
constexpr quint32 kBlue = 0x577DBA;
constexpr quint32 kAmber = 0xE0A23C;
constexpr quint32 kLateRed = 0xE07A5E;

QString normalized(const QString& text)
{
    return text.trimmed().toLower();
}

DateTime thirtyDaysBefore(const DateTime& now)
{
    // A fixed span of 720 hours, so the limit is a moment, not the start of a day.
    return now.subtract(std::chrono::hours(24 * 30));
}

DateTime referenceDate(const Invoice& invoice)
{
    // Age is measured from the issue date, or from creation when none is set.
    return invoice.issuedAt.value_or(invoice.createdAt);
}

// The days from creation to payment of the paid invoices paid (by a bank booking) within the window;
// negative durations are left out.
std::vector<qint64> paymentDurations(const FinanceInputs& inputs, int months, const DateTime& now)
{
    const DateTime windowStart = financeWindowStart(months, now);
    std::vector<qint64> days;
    for (const Invoice& invoice : *inputs.invoices) {
        if (!invoice.id || !isPaid(invoice))
            continue;
        // An invoice marked as paid but without a booking is skipped; the fallback of paidOnDate
        // to the creation date would make it look paid after 0 days.
        const auto paid = inputs.paymentDates.constFind(*invoice.id);
        if (paid == inputs.paymentDates.constEnd() || paid->isBefore(windowStart))
            continue;
        const qint64 duration = wholeDaysBetween(invoice.createdAt, *paid);
        if (duration >= 0)
            days.push_back(duration);
    }
    return days;
}

} // namespace

bool isPaid(const Invoice& invoice)
{
    return normalized(invoice.status) == u"paid";
}

bool isOpen(const Invoice& invoice)
{
    if (normalized(invoice.type) == u"storno")
        return false;
    const QString status = normalized(invoice.status);
    // Open is whatever is not excluded, so an unfamiliar or empty status counts as open. Both
    // spellings of cancelled are listed because the text is compared as stored, apart from case
    // and outer spaces.
    return status != u"paid" && status != u"draft" && status != u"cancelled" && status != u"canceled";
}

qint64 outstandingCents(const Invoice& invoice, const QHash<qint64, qint64>& assignedCents)
{
    const qint64 assigned = invoice.id ? assignedCents.value(*invoice.id, 0) : 0;
    // Part payments reduce the amount: 5000 less 2000 leaves 3000. An overpaid invoice gives 0, so
    // its surplus does not reduce the sum over other invoices.
    return std::max<qint64>(invoice.totalCents - assigned, 0);
}

QHash<qint64, DateTime> paymentDateByInvoiceId(const std::vector<BankTransaction>& transactions)
{
    QHash<qint64, DateTime> dates;
    for (const BankTransaction& transaction : transactions) {
        // The matched invoice takes precedence over the other reference; a transaction with
        // neither is skipped.
        const std::optional<qint64> key = transaction.matchedInvoiceId ? transaction.matchedInvoiceId : transaction.invoiceId;
        if (!key)
            continue;
        const auto known = dates.find(*key);
        if (known == dates.end())
            dates.insert(*key, transaction.bookingDate);
        else if (transaction.bookingDate.isAfter(*known))
            *known = transaction.bookingDate;
    }
    return dates;
}

// Without a known booking the creation date stands in, so every paid invoice has a date for
// revenue and windows.
DateTime paidOnDate(const Invoice& invoice, const QHash<qint64, DateTime>& paymentDates)
{
    if (invoice.id) {
        const auto paid = paymentDates.constFind(*invoice.id);
        if (paid != paymentDates.constEnd())
            return *paid;
    }
    return invoice.createdAt;
}

DateTime financeWindowStart(int months, const DateTime& now)
{
    const DateTime local = now.toLocal();
    // The current month counts as one of the months: in May, 3 months start on 1 March. Six give
    // month 0, which DateTime::local has to carry back to December.
    return DateTime::local(local.year(), local.month() - (months - 1), 1);
}

StatisticsAmount openReceivables(const FinanceInputs& inputs)
{
    StatisticsAmount amount;
    for (const Invoice& invoice : *inputs.invoices) {
        if (!isOpen(invoice))
            continue;
        amount.cents += outstandingCents(invoice, inputs.assignedCents);
        // Counts the invoice even when assigned payments already cover it and it adds 0 cents.
        amount.count += 1;
    }
    return amount;
}

StatisticsAmount overdueReceivables(const FinanceInputs& inputs, const DateTime& now)
{
    const DateTime limit = thirtyDaysBefore(now);
    StatisticsAmount amount;
    for (const Invoice& invoice : *inputs.invoices) {
        // An invoice dated exactly at the limit is not yet overdue.
        if (!isOpen(invoice) || !referenceDate(invoice).isBefore(limit))
            continue;
        amount.cents += outstandingCents(invoice, inputs.assignedCents);
        amount.count += 1;
    }
    return amount;
}

qint64 paidLast30DaysCents(const FinanceInputs& inputs, const DateTime& now)
{
    const DateTime limit = thirtyDaysBefore(now);
    qint64 cents = 0;
    for (const Invoice& invoice : *inputs.invoices) {
        if (isPaid(invoice) && paidOnDate(invoice, inputs.paymentDates).isAfter(limit))
            cents += invoice.totalCents;
    }
    return cents;
}

std::optional<qint64> averagePaymentDays(const FinanceInputs& inputs, int months, const DateTime& now)
{
    const std::vector<qint64> days = paymentDurations(inputs, months, now);
    // An empty list returns early, which also keeps the division below from meeting 0. Durations
    // of 3 and 4 days average 3.5 and round to 4.
    if (days.empty())
        return std::nullopt;
    qint64 sum = 0;
    for (qint64 value : days)
        sum += value;
    return qint64(std::round(double(sum) / double(days.size())));
}

std::vector<StatisticsSlice> paymentDurationBuckets(const FinanceInputs& inputs, int months, const DateTime& now)
{
    std::vector<StatisticsSlice> buckets = {
        {u"0-7"_s, 0, kPaidGreen},
        {u"8-14"_s, 0, kBlue},
        {u"15-30"_s, 0, kAmber},
        {u"über 30"_s, 0, kLateRed},
    };
    for (qint64 days : paymentDurations(inputs, months, now))
        buckets[days <= 7 ? 0 : days <= 14 ? 1 : days <= 30 ? 2 : 3].value += 1;
    return buckets;
}

std::vector<std::pair<QString, qint64>> monthlyRevenue(const FinanceInputs& inputs, int months, const DateTime& now)
{
    // Paid cents per calendar month of the paid-on date, in that date's own zone.
    QHash<int, qint64> byMonth;
    // No window is tested here: the sums cover all paid invoices, and the span is handed to
    // monthlySeries.
    for (const Invoice& invoice : *inputs.invoices) {
        if (isPaid(invoice))
            byMonth[monthKey(paidOnDate(invoice, inputs.paymentDates))] += invoice.totalCents;
    }
    return monthlySeries(months, now, byMonth);
}

std::vector<StatisticsSlice> receivablesBreakdown(const FinanceInputs& inputs, int months, const DateTime& now)
{
    const DateTime windowStart = financeWindowStart(months, now);
    const DateTime limit = thirtyDaysBefore(now);
    qint64 paid = 0;
    qint64 recent = 0;
    qint64 late = 0;
    for (const Invoice& invoice : *inputs.invoices) {
        // The window limits the paid slice alone; open invoices count however old they are.
        if (isPaid(invoice) && !paidOnDate(invoice, inputs.paymentDates).isBefore(windowStart))
            paid += invoice.totalCents;
        if (!isOpen(invoice))
            continue;
        // The same limit as in overdueReceivables, so for equal inputs and time the late slice
        // matches its cents.
        if (referenceDate(invoice).isBefore(limit))
            late += outstandingCents(invoice, inputs.assignedCents);
        else
            recent += outstandingCents(invoice, inputs.assignedCents);
    }
    return {
        {u"Bezahlt (%1 Monate)"_s.arg(months), paid, kPaidGreen},
        {u"Offen bis 30 Tage"_s, recent, kBlue},
        {u"Offen seit über 30 Tagen"_s, late, kLateRed},
    };
}

} // namespace statistics
