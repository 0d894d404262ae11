#pragma once

// The finance figures of the statistics dashboard: receivables, revenue, how long patients take to pay.
// Money is integer cents; statuses and types are compared trimmed and in any case.

#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/statistics/statistics_filters.h"
#include "platform/values/date_time.h"

// One slice of a chart: its label, its value and its colour (0xRRGGBB).
struct StatisticsSlice {
    QString label;
    qint64 value = 0;
    quint32 colorRgb = 0;
    bool operator==(const StatisticsSlice&) const = default;
};

// An amount in cents and the number of invoices behind it.
struct StatisticsAmount {
    qint64 cents = 0;
    int count = 0;
    bool operator==(const StatisticsAmount&) const = default;
};

// The invoices (deleted ones left out) and bank transactions (deleted ones left out) the figures read, with
// what the transactions assign per invoice and each invoice's payment date, worked out once.
struct FinanceInputs {
    FinanceInputs(const std::vector<Invoice>& invoices, const std::vector<BankTransaction>& transactions);

    const std::vector<Invoice>* invoices;
    QHash<qint64, qint64> assignedCents;
    QHash<qint64, DateTime> paymentDates;
};

namespace statistics {

bool isPaid(const Invoice& invoice);
// Not a storno and none of paid, draft, cancelled, canceled.
bool isOpen(const Invoice& invoice);
// What is still owed, never below 0.
qint64 outstandingCents(const Invoice& invoice, const QHash<qint64, qint64>& assignedCents);
// Per invoice (the matched one, else the linked one) the latest booking date.
QHash<qint64, DateTime> paymentDateByInvoiceId(const std::vector<BankTransaction>& transactions);
// The payment date, or the invoice's creation when there is none.
DateTime paidOnDate(const Invoice& invoice, const QHash<qint64, DateTime>& paymentDates);
// Local midnight of the first day of the month (months - 1) months before now's.
DateTime financeWindowStart(int months, const DateTime& now);

StatisticsAmount openReceivables(const FinanceInputs& inputs);
// Open invoices issued (or, without an issue date, created) more than 30 × 24 hours ago.
StatisticsAmount overdueReceivables(const FinanceInputs& inputs, const DateTime& now);
qint64 paidLast30DaysCents(const FinanceInputs& inputs, const DateTime& now);
// Whole days from creation to payment, over paid invoices with a payment on or after the window start.
std::optional<qint64> averagePaymentDays(const FinanceInputs& inputs, int months, const DateTime& now);
// "0-7", "8-14", "15-30", "über 30", always all four.
std::vector<StatisticsSlice> paymentDurationBuckets(const FinanceInputs& inputs, int months, const DateTime& now);
// One entry per month of the window, oldest first: ("03/25", paid cents).
std::vector<std::pair<QString, qint64>> monthlyRevenue(const FinanceInputs& inputs, int months, const DateTime& now);
// Paid in the window, open up to 30 days, open longer.
std::vector<StatisticsSlice> receivablesBreakdown(const FinanceInputs& inputs, int months, const DateTime& now);

} // namespace statistics
