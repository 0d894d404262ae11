// The invoice tab's badge over 20 000 bank bookings and 10 000 invoices: assignedCentsByInvoiceId and
// countRedBankTransactions as the scaffold runs them on every new list, beside a raw loop that sums the
// same cents into a hash map in the same run. Counters (CPU time of this thread): milliseconds of each
// and their ratio.
#include <cmath>
#include <ctime>
#include <vector>

#include <QHash>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include "app/data/billing/invoice_badge_utils.h"
#include "bench/app_bench_support.h"

namespace {

constexpr int kTransactions = 20'000;
constexpr int kInvoices = 10'000;

std::vector<Invoice> generatedInvoices()
{
    std::vector<Invoice> invoices;
    invoices.reserve(kInvoices);
    for (int i = 0; i < kInvoices; ++i) {
        Invoice invoice;
        invoice.id = i + 1;
        invoice.totalCents = 2000 + (i % 50) * 100;
        invoices.push_back(invoice);
    }
    return invoices;
}

// Mostly assigned incoming payments, some partial or unassigned, a few set aside, chargebacks and deleted.
std::vector<BankTransaction> generatedTransactions()
{
    QRandomGenerator random(4711);
    std::vector<BankTransaction> transactions;
    transactions.reserve(kTransactions);
    for (int i = 0; i < kTransactions; ++i) {
        BankTransaction t;
        t.id = i + 1;
        t.officeId = 1;
        t.amount = double(random.bounded(500, 9000)) / 100.0;
        t.purpose = QStringLiteral("Rechnung R2503-%1").arg(i);
        t.bookingText = QStringLiteral("GUTSCHRIFT");
        const int kind = i % 20;
        if (kind < 14) {
            t.matchingStatus = QStringLiteral("matched");
            t.matchedInvoiceId = random.bounded(1, kInvoices + 1);
        } else if (kind < 17) {
            t.matchingStatus = QStringLiteral("amount_mismatch");
            t.matchedInvoiceId = random.bounded(1, kInvoices + 1);
        } else if (kind == 17) {
            t.matchingStatus = QStringLiteral("other_output");
        } else if (kind == 18) {
            t.amount = -t.amount;
            t.purpose = QStringLiteral("RUECKLASTSCHRIFT");
        } else {
            t.deleted = i % 40 == 19;
        }
        transactions.push_back(t);
    }
    return transactions;
}

using bench::cpuMilliseconds;

void BM_InvoiceBadgeCounts(benchmark::State& state)
{
    const std::vector<Invoice> invoices = generatedInvoices();
    const std::vector<BankTransaction> transactions = generatedTransactions();
    double badgeMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        benchmark::DoNotOptimize(assignedCentsByInvoiceId(transactions));
        benchmark::DoNotOptimize(countRedBankTransactions(transactions, invoices));
        badgeMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        QHash<qint64, qint64> sums;
        for (const BankTransaction& t : transactions) {
            if (t.matchedInvoiceId)
                sums[*t.matchedInvoiceId] += std::llround(t.amount * 100);
        }
        benchmark::DoNotOptimize(sums);
        rawMs += cpuMilliseconds() - start;
        ++runs;
    }
    state.counters["badge_ms"] = badgeMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = badgeMs / rawMs;
}
BENCHMARK(BM_InvoiceBadgeCounts)->Unit(benchmark::kMillisecond);

} // namespace
