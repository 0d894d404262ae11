/*
 * Builds small sets of invoices and bank bookings in memory and checks the finance figures
 * computed from them: open and overdue receivables, payment durations and monthly revenue. Most
 * tests wrap both lists in FinanceInputs and pass that to the function under test, while the
 * status rules are checked on single invoices. The current time is passed in as a fixed value
 * wherever a figure depends on it, so results do not change with the day of the run. Invoices
 * carry whole cents and bookings carry euros, so the expected values also cover the conversion.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/statistics/finance_metrics.h"
#include "tests/app/statistics/statistics_rows.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics;
using statistics_test::in2025;

namespace {


// Leaves type and issuedAt at their defaults; a test that depends on either sets it afterwards.
Invoice invoice(qint64 id, qint64 cents, const QString& status, const DateTime& created)
{
    Invoice row;
    row.id = id;
    row.totalCents = cents;
    row.status = status;
    row.createdAt = created;
    return row;
}

// An invoice can be named in two ways: matched fills matchedInvoiceId and linked fills invoiceId.
// The status is "matched" even when both are empty, so such a booking can only be left out because
// it names no invoice.
BankTransaction payment(std::optional<qint64> matched, double euros, const DateTime& booked,
                        std::optional<qint64> linked = std::nullopt)
{
    BankTransaction row;
    row.matchedInvoiceId = matched;
    row.invoiceId = linked;
    row.amount = euros;
    row.matchingStatus = u"matched"_s;
    row.bookingDate = booked;
    return row;
}

} // namespace

TEST(StatisticsFinanceRules, ReadStatusAndTypeTrimmedInAnyCase)
{
    struct Case { QString status; QString type; bool paid; bool open; };
    // Paid and open are not opposites: a draft or cancelled invoice is neither. The type storno
    // keeps an issued invoice from being open but does not stop a paid one from counting as paid.
    const Case cases[] = {
        {u" Paid "_s, u"prescription"_s, true, false},
        {u"issued"_s, u"prescription"_s, false, true},
        {u"open"_s, u"no_show"_s, false, true},
        {u"draft"_s, u"prescription"_s, false, false},
        {u"cancelled"_s, u"prescription"_s, false, false},
        {u"Canceled"_s, u"prescription"_s, false, false},
        {u"issued"_s, u" STORNO"_s, false, false},
        {u"paid"_s, u"storno"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.status + u'/' + c.type).toStdString());
        Invoice row = invoice(1, 100, c.status, in2025(1, 1));
        row.type = c.type;
        EXPECT_EQ(isPaid(row), c.paid);
        EXPECT_EQ(isOpen(row), c.open);
    }
}

TEST(StatisticsFinanceRules, OutstandingNeverNegativeAndLatestBookingIsThePayment)
{
    const std::vector<Invoice> invoices = {invoice(1, 10'000, u"issued"_s, in2025(1, 1)),
                                           invoice(2, 5'000, u"issued"_s, in2025(1, 1)),
                                           invoice(3, 7'000, u"draft"_s, in2025(1, 1))};
    // Invoice 1 receives 70 + 50 euros, more than its 100, and its later booking is listed first
    // so that list order cannot decide the payment date. Invoice 2 has a matched booking of 20
    // euros and a linked one of 1 euro. The last booking names no invoice and must leave no trace.
    const std::vector<BankTransaction> transactions = {
        payment(1, 70.0, in2025(2, 10)), payment(1, 50.0, in2025(2, 1)), payment(2, 20.0, in2025(2, 3)),
        payment(std::nullopt, 1.0, in2025(2, 20), 2), payment(std::nullopt, 1.0, in2025(3, 1))};
    const FinanceInputs inputs(invoices, transactions);
    // Invoice 1 contributes 0 and invoice 2 contributes 5,000 - 2,000 = 3,000 cents. The linked
    // euro is not deducted, otherwise the sum would be 2,900. The draft is not open and is not
    // counted.
    EXPECT_EQ(openReceivables(inputs), (StatisticsAmount{3'000, 2}))
        << "12 000 assigned to 10 000 counts the invoice with nothing outstanding";
    Invoice withoutId = invoices[1];
    // Without an id no assigned money can be looked up, so the full total stays outstanding.
    withoutId.id.reset();
    EXPECT_EQ(outstandingCents(withoutId, inputs.assignedCents), 5'000);

    // Unlike the assigned amounts, the payment dates do use the linked invoice: invoice 2 takes
    // February 20 from it instead of February 3 from its matched booking.
    const auto dates = paymentDateByInvoiceId(transactions);
    EXPECT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.value(1), in2025(2, 10));
    EXPECT_EQ(dates.value(2), in2025(2, 20)) << "the linked invoice when none is matched";
    EXPECT_EQ(paidOnDate(invoices[2], dates), in2025(1, 1)) << "no payment: its creation";
}

TEST(StatisticsFinanceTz, OverdueAfterThirtyTimesTwentyFourHours)
{
    const DateTime now = in2025(4, 10, 12);
    Invoice late = invoice(1, 1'000, u"issued"_s, in2025(1, 1));
    // 30 times 24 hours are 720, so one minute more is just overdue. The limit is elapsed time,
    // not calendar days, which matters when the clocks change in between.
    late.issuedAt = now.subtract(std::chrono::hours(720) + std::chrono::minutes(1));
    Invoice recent = invoice(2, 2'000, u"issued"_s, in2025(1, 1));
    recent.issuedAt = now.subtract(std::chrono::hours(24 * 29));
    // It has no issue date, so its age runs from its creation on March 1, 40 days before now. The
    // recent invoice shows the reverse: its issue date wins over its much older creation date.
    Invoice unissued = invoice(3, 4'000, u"open"_s, in2025(3, 1));
    const std::vector<Invoice> invoices = {late, recent, unissued};
    const FinanceInputs inputs(invoices, {});
    EXPECT_EQ(overdueReceivables(inputs, now), (StatisticsAmount{5'000, 2}));
    const auto breakdown = receivablesBreakdown(inputs, 12, now);
    // All three slices are present although nothing here is paid, so callers can rely on their
    // positions.
    ASSERT_EQ(breakdown.size(), 3u);
    EXPECT_EQ(breakdown[1], (StatisticsSlice{u"Offen bis 30 Tage"_s, 2'000, 0x577DBA}));
    EXPECT_EQ(breakdown[2], (StatisticsSlice{u"Offen seit über 30 Tagen"_s, 5'000, 0xE07A5E}));
}

TEST(StatisticsFinanceTz, PaymentDurationsCountBankPaymentsInTheWindow)
{
    const DateTime now = in2025(5, 15, 12);
    std::vector<Invoice> invoices;
    std::vector<BankTransaction> transactions;
    // Adds a paid invoice and its booking a whole number of 24-hour days after creation. A
    // negative number puts the booking before the invoice.
    auto paidAfter = [&](qint64 id, const DateTime& created, int days) {
        invoices.push_back(invoice(id, 100, u"paid"_s, created));
        transactions.push_back(payment(id, 1.0, created.add(std::chrono::hours(24 * days))));
    };
    // 7 and 8 as well as 30 and 31 sit on either side of a bucket's edge.
    paidAfter(1, in2025(3, 1, 9), 7);
    paidAfter(2, in2025(3, 1, 9), 8);
    paidAfter(3, in2025(3, 10, 9), 30);
    paidAfter(4, in2025(3, 10, 9), 31);
    // Paid before it was created: it enters neither a bucket nor the average, which would
    // otherwise be 74 / 5 = 14.8.
    paidAfter(5, in2025(4, 10, 9), -2);
    paidAfter(6, in2025(1, 5, 9), 10); // paid before the window
    // Its creation date must not stand in for a payment here, or it would count as 0 days and
    // raise the first bucket to 2.
    invoices.push_back(invoice(7, 100, u"paid"_s, in2025(4, 1))); // no bank booking
    const FinanceInputs inputs(invoices, transactions);

    const auto buckets = paymentDurationBuckets(inputs, 3, now);
    const std::vector<StatisticsSlice> want = {
        {u"0-7"_s, 1, 0x4FA571}, {u"8-14"_s, 1, 0x577DBA}, {u"15-30"_s, 1, 0xE0A23C}, {u"über 30"_s, 1, 0xE07A5E}};
    EXPECT_EQ(buckets, want);
    EXPECT_EQ(averagePaymentDays(inputs, 3, now), 19) << "(7 + 8 + 30 + 31) / 4 = 19";
    // No bank payment gives no average, rather than an average of 0 days.
    EXPECT_EQ(averagePaymentDays(FinanceInputs(invoices, {}), 3, now), std::nullopt);
}

TEST(StatisticsFinanceTz, MonthlyRevenueAndBreakdownFollowTheWindow)
{
    const DateTime now = in2025(5, 15, 12);
    // The current month counts as one of the months, so three months seen from May begin on March
    // 1. The next two lines cross one and two turns of the year.
    EXPECT_EQ(financeWindowStart(3, now), in2025(3, 1));
    EXPECT_EQ(financeWindowStart(12, DateTime::local(2025, 3, 20, 8)), DateTime::local(2024, 4, 1));
    EXPECT_EQ(financeWindowStart(24, DateTime::local(2025, 1, 1, 0, 5)), DateTime::local(2023, 2, 1));

    // Invoice 1 was created in February but booked in March, so it counts in March. Invoice 2 has
    // no booking and falls under its creation date late on March 30. Invoice 3 is booked on May
    // 20, after now, and still counts in May. Invoice 4 is only issued and adds nothing.
    std::vector<Invoice> invoices = {invoice(1, 1'000, u"paid"_s, in2025(2, 27)), invoice(2, 2'000, u"paid"_s, in2025(3, 30, 23)),
                                     invoice(3, 4'000, u"paid"_s, in2025(1, 5)), invoice(4, 8'000, u"issued"_s, in2025(5, 1)),
                                     invoice(5, 16'000, u"paid"_s, in2025(5, 2))};
    invoices[4].type = u"storno"_s;
    const std::vector<BankTransaction> transactions = {payment(1, 10.0, in2025(3, 2)), payment(3, 40.0, in2025(5, 20))};
    const FinanceInputs inputs(invoices, transactions);

    // April stays in the list with 0, so the months have no gaps.
    const std::vector<std::pair<QString, qint64>> want = {
        {u"03/25"_s, 1'000 + 2'000}, {u"04/25"_s, 0}, {u"05/25"_s, 4'000 + 16'000}};
    EXPECT_EQ(monthlyRevenue(inputs, 3, now), want);
    EXPECT_EQ(monthlyRevenue(inputs, 12, now).front().first, u"06/24"_s);

    const auto breakdown = receivablesBreakdown(inputs, 3, now);
    EXPECT_EQ(breakdown[0], (StatisticsSlice{u"Bezahlt (3 Monate)"_s, 23'000, 0x4FA571}))
        << "a paid storno counts too";
    // The March payments of 1,000 and 2,000 cents are more than 30 days old on May 15 and drop
    // out.
    EXPECT_EQ(paidLast30DaysCents(inputs, now), 4'000 + 16'000) << "a payment date in the future counts";
}
