// One keystroke in the communication screen's e-mail search over 20 000 sent-mail rows (a third of them
// in bulk sends of 20), through filteredSentEmailEntries and the table update of a shown screen, beside a
// plain lower-case substring scan over the same rows' texts in the same run. The grouped entries are kept
// until the rows change, as the screen keeps them. Counters (CPU time of this thread): milliseconds per
// keystroke of the search with the table update, of the scan, and their ratio.
#include <memory>
#include <vector>

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

#include "app/ui/office/screens/communication/communication_screen.h"
#include "bench/app_bench_support.h"
#include "platform/reactive/subjects.h"

namespace {

constexpr int kRows = 20'000;
constexpr int kBulkSize = 20;

std::vector<SentEmail> generatedRows()
{
    const QStringList subjects{QStringLiteral("Ihr Termin am Montag"), QStringLiteral("Ihre Rechnung"),
                               QStringLiteral("Folgerezept"), QStringLiteral("Alles Gute zum Geburtstag")};
    std::vector<SentEmail> rows;
    rows.reserve(kRows);
    const qint64 start = DateTime::utc(2026, 1, 1).microsecondsSinceEpoch();
    for (int i = 0; i < kRows; ++i) {
        SentEmail row;
        row.id = i + 1;
        row.officeId = 1;
        row.patientId = i % 2000 + 1;
        row.recipientEmail = QStringLiteral("patient%1@beispiel.de").arg(i % 2000);
        row.subject = subjects[i % subjects.size()];
        row.body = QStringLiteral("Hallo");
        row.templateIdentifier = QStringLiteral("appointment_reminder");
        row.status = i % 50 == 0 ? QStringLiteral("failed") : QStringLiteral("sent");
        // Every third row belongs to a bulk send of 20 rows a second apart.
        const bool bulk = i % 3 == 0;
        if (bulk) {
            row.templateIdentifier = QStringLiteral("statistics_direct_send");
            row.metadata = Row{{"batch_id", std::to_string(i / (3 * kBulkSize))}};
        }
        row.createdAt = DateTime::fromMicrosecondsSinceEpoch(start + qint64(i) * 60'000'000, true);
        row.sentAt = row.createdAt;
        rows.push_back(row);
    }
    return rows;
}

std::vector<Patient> generatedPatients()
{
    std::vector<Patient> patients;
    for (int i = 0; i < 2000; ++i) {
        Patient patient;
        patient.id = i + 1;
        patient.firstName = QStringLiteral("Vorname%1").arg(i);
        patient.lastName = QStringLiteral("Müller");
        patients.push_back(patient);
    }
    return patients;
}

void BM_CommunicationSearchPerKeystroke(benchmark::State& state)
{
    bench::ensureApplication();
    const std::vector<SentEmail> rows = generatedRows();
    BehaviorSubject<std::vector<EmailTemplate>> templates{std::vector<EmailTemplate>{}};
    BehaviorSubject<std::vector<SentEmail>> sent{rows};
    BehaviorSubject<std::vector<Patient>> patients{generatedPatients()};
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>(Office{})};
    BehaviorSubject<std::vector<LetterDispatch>> dispatches{std::vector<LetterDispatch>{}};
    auto model = std::make_shared<CommunicationViewModel>(CommunicationViewModel::Dependencies{
        .emailTemplates = templates,
        .sentEmails = sent,
        .patients = patients,
        .office = office,
        .letterDispatches = dispatches,
        .toasts = std::make_shared<bench::SilentToasts>()});
    QWidget window;
    window.resize(1300, 800);
    auto* screen = new CommunicationScreen(model, {}, &window);
    screen->resize(1300, 800);
    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    QStringList texts;
    for (const SentEmail& row : rows)
        texts << (row.recipientEmail + u' ' + row.subject + u' ' + row.templateIdentifier).toLower();
    const QStringList queries{QStringLiteral("m"), QStringLiteral("mü"), QStringLiteral("mül"), QStringLiteral("rech"),
                              QStringLiteral("patient12"), QStringLiteral("")};

    double searchMs = 0;
    double scanMs = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (const QString& query : queries) {
            double begin = bench::cpuMilliseconds();
            model->sentEmailSearchController()->setText(query);
            benchmark::DoNotOptimize(model->filteredSentEmailEntries().size());
            searchMs += bench::cpuMilliseconds() - begin;

            begin = bench::cpuMilliseconds();
            const QString needle = query.trimmed().toLower();
            int found = 0;
            for (const QString& text : texts)
                found += text.contains(needle) ? 1 : 0;
            benchmark::DoNotOptimize(found);
            scanMs += bench::cpuMilliseconds() - begin;
            ++keys;
        }
    }
    state.counters["search_ms_per_key"] = searchMs / double(keys);
    state.counters["scan_ms_per_key"] = scanMs / double(keys);
    state.counters["ratio"] = searchMs / scanMs;
    model->dispose();
}
BENCHMARK(BM_CommunicationSearchPerKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
