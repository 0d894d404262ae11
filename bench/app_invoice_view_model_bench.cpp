// The invoice tab over 20 000 invoices (40 000 billed days between them) and 10 000 incoming bookings:
// - one invoice emission through InvoiceViewModel (filing into the two lists, their sorts, the status pills
//   of the red count) beside a raw pass over the same rows in the same run: one loop filing the invoices by
//   status, type and date with their due date and assigned cents, and one std::sort by due date;
// - one keystroke of filterInvoices over both lists beside a plain substring scan of prepared texts (number
//   and name), and beside the same scan over every text the search reads.
// Counters (CPU time of this thread): milliseconds of each and their ratio.
#include <algorithm>
#include <memory>
#include <vector>

#include <QHash>
#include <benchmark/benchmark.h>

#include "app/ui/office/screens/invoice/invoice_view_model.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"

namespace invoice_emission_bench {

using namespace Qt::StringLiterals;
using bench::cpuMilliseconds;

constexpr int kInvoices = 20'000;
constexpr int kReceipts = 10'000;
constexpr int kPatients = 2'000;

const DateTime& benchNow()
{
    static const DateTime now = DateTime::local(2025, 3, 1, 10);
    return now;
}

std::vector<Patient> generatedPatients()
{
    std::vector<Patient> patients;
    for (int i = 0; i < kPatients; ++i) {
        Patient p;
        p.id = i + 1;
        p.firstName = (i % 3 == 0 ? u"Anna "_s : u"Jonas "_s) + QString::number(i);
        p.lastName = i % 2 ? u"Müller"_s : u"Zander"_s;
        patients.push_back(p);
    }
    return patients;
}

// Mostly issued and paid invoices of the last year, some drafts, cancelled, storno and old ones; each bills
// two treatment days.
std::vector<Invoice> generatedInvoices()
{
    std::vector<Invoice> invoices;
    invoices.reserve(kInvoices);
    for (int i = 0; i < kInvoices; ++i) {
        Invoice invoice;
        invoice.id = i + 1;
        invoice.officeId = 1;
        invoice.patientId = i % kPatients + 1;
        invoice.createdAt = benchNow().addCalendarDays(-(i % 330) - 1);
        invoice.publicInvoiceNumber = u"R2503-%1"_s.arg(i, 5, 10, QChar(u'0'));
        invoice.totalCents = 4000 + (i % 80) * 125;
        const int kind = i % 20;
        invoice.status = kind < 9 ? u"issued"_s : kind < 17 ? u"paid"_s : kind == 17 ? u"draft"_s : u"cancelled"_s;
        if (kind == 19) {
            invoice.status = u"issued"_s;
            invoice.type = u"storno"_s;
        }
        if (kind == 8)
            invoice.createdAt = benchNow().addCalendarDays(-400);
        const DateTime first = invoice.createdAt.addCalendarDays(-14);
        const DateTime second = invoice.createdAt.addCalendarDays(-7);
        invoice.notes = u"{\"appointment_ids\":[%1,%2]}"_s.arg(2 * i + 1).arg(2 * i + 2);
        invoice.serviceDates = u"[\"%1\",\"%2\"]"_s.arg(first.toIso8601String(), second.toIso8601String());
        invoices.push_back(invoice);
    }
    return invoices;
}

// Receipts mostly assigned to an issued invoice, some partial payments and some without an invoice.
std::vector<BankTransaction> generatedReceipts()
{
    std::vector<BankTransaction> receipts;
    receipts.reserve(kReceipts);
    for (int i = 0; i < kReceipts; ++i) {
        BankTransaction t;
        t.id = i + 1;
        t.officeId = 1;
        t.bookingDate = benchNow().addCalendarDays(-(i % 200));
        t.counterpartyName = u"Kunde %1"_s.arg(i);
        t.purpose = u"Rechnung R2503-%1"_s.arg(i * 2, 5, 10, QChar(u'0'));
        t.amount = double(4000 + (i % 80) * 125) / 100.0;
        const int kind = i % 10;
        if (kind < 7) {
            t.matchingStatus = u"matched"_s;
            t.matchedInvoiceId = i * 2 + 1;
        } else if (kind < 9) {
            t.matchingStatus = u"amount_mismatch"_s;
            t.matchedInvoiceId = i * 2 + 1;
            t.amount /= 2;
        }
        receipts.push_back(t);
    }
    return receipts;
}

// The view model over subjects the benchmark feeds, with everything but the invoices delivered once.
struct InvoiceBenchWorld {
    FakeClock clock{benchNow().microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<Patient>> patients;
    Subject<std::vector<BankTransaction>> bank;
    Subject<std::optional<Office>> office;
    std::unique_ptr<InvoiceViewModel> vm;

    InvoiceBenchWorld()
    {
        bench::ensureApplication();
        InvoiceViewModel::Dependencies d;
        d.invoices = invoices;
        d.patients = patients;
        d.bankTransactions = bank;
        d.office = office;
        d.toasts = std::make_shared<FakeToastService>();
        d.clock = &clock;
        d.scheduler = &scheduler;
        vm = std::make_unique<InvoiceViewModel>(std::move(d));
        Office practice;
        practice.id = 1;
        office.add(practice);
        patients.add(generatedPatients());
        bank.add(generatedReceipts());
        deliver();
    }
    ~InvoiceBenchWorld() { vm->dispose(); }

    // Runs the queued deliveries until the view model wrote a new state.
    void deliver()
    {
        const qint64 before = vm->state().revision;
        do {
            QCoreApplication::processEvents();
        } while (vm->state().revision == before);
    }
};

struct RawFiled {
    qint64 dueMs;
    qint64 assignedCents;
    int index;
};

void BM_InvoiceEmission(benchmark::State& state)
{
    InvoiceBenchWorld world;
    const std::vector<Invoice> invoices = generatedInvoices();
    const std::vector<BankTransaction> receipts = generatedReceipts();
    double modelMs = 0;
    double rawMs = 0;
    std::size_t runs = 0;
    std::size_t open = 0;
    for (auto _ : state) {
        std::vector<Invoice> batch = invoices;
        double start = cpuMilliseconds();
        world.invoices.add(std::move(batch));
        world.deliver();
        modelMs += cpuMilliseconds() - start;
        open = world.vm->state().openInvoices.size();

        start = cpuMilliseconds();
        QHash<qint64, qint64> assigned;
        for (const BankTransaction& t : receipts) {
            if (t.matchedInvoiceId)
                assigned[*t.matchedInvoiceId] += qint64(t.amount * 100 + 0.5);
        }
        const DateTime cutoff = benchNow().addMonths(-12);
        std::vector<RawFiled> waiting;
        std::vector<int> closed;
        for (int i = 0; i < int(invoices.size()); ++i) {
            const Invoice& invoice = invoices[std::size_t(i)];
            const bool storno = invoice.type == u"storno";
            const bool old = invoice.createdAt.isBefore(cutoff);
            if (invoice.status == u"issued" && !storno && !old) {
                const qint64 due = invoice.createdAt.addCalendarDays(14).millisecondsSinceEpoch();
                waiting.push_back({due, assigned.value(*invoice.id), i});
            } else if (invoice.status != u"draft") {
                closed.push_back(i);
            }
        }
        std::sort(waiting.begin(), waiting.end(), [](const RawFiled& a, const RawFiled& b) { return a.dueMs < b.dueMs; });
        benchmark::DoNotOptimize(waiting.data());
        benchmark::DoNotOptimize(closed.data());
        rawMs += cpuMilliseconds() - start;
        ++runs;
    }
    state.counters["open"] = double(open);
    state.counters["model_ms"] = modelMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = modelMs / rawMs;
}
BENCHMARK(BM_InvoiceEmission)->Unit(benchmark::kMillisecond);

void BM_InvoiceSearchKeystroke(benchmark::State& state)
{
    InvoiceBenchWorld world;
    world.invoices.add(generatedInvoices());
    world.deliver();
    const InvoiceState& s = world.vm->state();
    // The plain scan looks through texts prepared once: number and patient name in lower case.
    const auto prepared = [&](const PickedRows<Invoice>& rows) {
        std::vector<QString> texts;
        for (const Invoice& invoice : rows)
            texts.push_back((invoice.publicInvoiceNumber.value_or(QString()) + u' '
                             + patientNameForInvoice(world.vm->data(), invoice))
                                .toLower());
        return texts;
    };
    const std::vector<QString> openTexts = prepared(s.openInvoices);
    const std::vector<QString> closedTexts = prepared(s.paidInvoices);
    // The same scan over every text the search reads (number, patient, appointments, dates, amount): the
    // ratio against it is the search's own overhead, apart from the longer texts.
    const std::vector<QString> openFullTexts = invoiceSearchTexts(world.vm->data(), s.openInvoices);
    const std::vector<QString> closedFullTexts = invoiceSearchTexts(world.vm->data(), s.paidInvoices);
    const QString query = u"anna 3"_s;
    world.vm->searchController()->setText(query);
    double filterMs = 0;
    double rawMs = 0;
    double fullTextMs = 0;
    std::size_t runs = 0;
    std::size_t matches = 0;
    for (auto _ : state) {
        double start = cpuMilliseconds();
        const std::vector<Invoice> open = world.vm->filterInvoices(s.openInvoices);
        const std::vector<Invoice> closed = world.vm->filterInvoices(s.paidInvoices, false);
        filterMs += cpuMilliseconds() - start;
        matches = open.size() + closed.size();

        start = cpuMilliseconds();
        const auto scan = [&](const PickedRows<Invoice>& rows, const std::vector<QString>& texts) {
            std::vector<Invoice> kept;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (texts[i].contains(query))
                    kept.push_back(rows[i]);
            }
            return kept;
        };
        benchmark::DoNotOptimize(scan(s.openInvoices, openTexts));
        benchmark::DoNotOptimize(scan(s.paidInvoices, closedTexts));
        rawMs += cpuMilliseconds() - start;

        start = cpuMilliseconds();
        benchmark::DoNotOptimize(scan(s.openInvoices, openFullTexts));
        benchmark::DoNotOptimize(scan(s.paidInvoices, closedFullTexts));
        fullTextMs += cpuMilliseconds() - start;
        ++runs;
    }
    state.counters["matches"] = double(matches);
    state.counters["filter_ms"] = filterMs / double(runs);
    state.counters["raw_ms"] = rawMs / double(runs);
    state.counters["ratio"] = filterMs / rawMs;
    state.counters["full_text_ms"] = fullTextMs / double(runs);
    state.counters["ratio_full_text"] = filterMs / fullTextMs;
}
BENCHMARK(BM_InvoiceSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace invoice_emission_bench
