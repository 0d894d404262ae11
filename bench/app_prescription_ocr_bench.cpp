// The prescription text parser on a full page: the statutory remedies form of the tests grown to 80
// lines. Beside it, in the same run, every one of the parser's patterns run once over the page's joined
// text: the least any parse costs. A parse should stay well under 5 ms and within ten times that baseline;
// more means some extractor searches the lines quadratically or compiles patterns while parsing.
#include <benchmark/benchmark.h>

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include "app/data/services/prescriptions/ocr/ocr_patterns.h"
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"
#include "platform/time/clock.h"
#include "tests/support/prescription_scan_fixtures.h"

namespace {

constexpr int kPageLines = 80;

// The statutory page, then copies of its lines squeezed into the lower parts of the page, cut at 80.
QList<OcrLine> grownStatutoryPage()
{
    const QList<OcrLine> page = lumrik::test::statutoryRemediesFormLines();
    QList<OcrLine> lines;
    for (int copy = 0; lines.size() < kPageLines; ++copy) {
        for (OcrLine line : page) {
            if (lines.size() == kPageLines)
                break;
            if (copy > 0) {
                line.top = 0.5 + (copy - 1) * 0.25 + line.top * 0.25;
                line.height *= 0.25;
            }
            lines.append(line);
        }
    }
    return lines;
}

const PrescriptionOcrParser& parser()
{
    static const FakeClock clock(lumrik::test::prescriptionFixtureToday().microsecondsSinceEpoch());
    static const PrescriptionOcrParser instance(clock);
    return instance;
}

void BM_ParseStatutoryPage80Lines(benchmark::State& state)
{
    const QList<OcrLine> lines = grownStatutoryPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(parser().parse(lines));
    state.counters["keys"] = double(parser().parse(lines).data.size());
}
BENCHMARK(BM_ParseStatutoryPage80Lines)->Unit(benchmark::kMicrosecond);

void BM_EveryPatternOnceOverThePage(benchmark::State& state)
{
    // Parsing every fixture page once builds every pattern the parser has.
    for (const auto& fixture : lumrik::test::prescriptionScanFixtures())
        parser().parse(fixture.lines);
    const QList<QRegularExpression> patterns = prescription_ocr::compiledPatterns();
    QStringList texts;
    for (const OcrLine& line : grownStatutoryPage())
        texts.append(line.text);
    const QString text = texts.join(u'\n');
    for (auto _ : state) {
        for (const QRegularExpression& pattern : patterns)
            benchmark::DoNotOptimize(pattern.match(text).hasMatch());
    }
    state.counters["patterns"] = double(patterns.size());
}
BENCHMARK(BM_EveryPatternOnceOverThePage)->Unit(benchmark::kMicrosecond);

} // namespace
