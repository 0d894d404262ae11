// Twenty pages of paragraphs and a table through the document kit, beside QPdfWriter drawing the same text
// runs at the same places itself (lines broken once beforehand): the kit's layout, node tree and two-pass
// pagination against the bare cost of writing the PDF. The third benchmark times both in the same run and
// reports the ratio (kit / raw), which should stay at most 2.

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf/pdf_fonts.h"
#include "app/data/documents/pdf/pdf_kit.h"
#include "bench/app_bench_support.h"

namespace {

// The counts are chosen together to fill about twenty pages; the pages counters of the raw and
// ratio benchmarks show how many they really give.
constexpr int kParagraphs = 110;
constexpr int kTableRows = 400;
constexpr double kMargin = 40;
constexpr double kParagraphGap = 8;
// Padding applies on every side of a cell, so a cell's text gets 8 points less than its column and
// a row is 8 points taller than its tallest text.
constexpr double kCellPadding = 4;
// The kit's writer resolution: device units per point.
constexpr int kResolution = 720;
// 720 / 72 = 10 device units per point. Layout values here stay in points: they are multiplied by
// this only when passed to Qt, and Qt's measurements are divided by it.
constexpr double kScale = kResolution / 72.0;

QString paragraphText(int index)
{
    return QStringLiteral("%1. Die Behandlung umfasst Krankengymnastik, manuelle Therapie und Wärmeanwendungen; die "
                          "Praxis dokumentiert jeden Termin mit Datum, Dauer und Therapeutin. Straße Müller ä ö ü ß – € · "
                          "Bitte bringen Sie zu jedem Termin ein großes Handtuch und Ihre Verordnung mit.")
        .arg(index);
}

// One table row as date, treatment and price. The day stays within 1 to 28 and is padded to two
// digits: index 1 gives 02.03.2026 and 21,50 EUR, index 28 wraps to 01.03.2026.
QStringList rowTexts(int index)
{
    return {QStringLiteral("%1.03.2026").arg(1 + index % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("Krankengymnastik (KG) Einheit %1").arg(index), QStringLiteral("%1,50 EUR").arg(20 + index % 9)};
}

// Both documents take their font, size and colour from here; if one side used another style, lines
// would break elsewhere and the ratio would compare different work.
pdf::TextStyle bodyStyle()
{
    return pdf::TextStyle{.font = pdfFont(PdfFace::robotoRegular), .size = 10.5, .color = QColor(0x0E, 0x3D, 0x4F)};
}

// Builds the whole node tree anew on each call, so a timed call covers building the nodes as well
// as layout and writing.
QByteArray kitDocument()
{
    const pdf::TextStyle style = bodyStyle();
    QList<pdf::NodePtr> body;
    for (int i = 1; i <= kParagraphs; ++i)
        body << pdf::text(paragraphText(i), style) << pdf::sizedBox(std::nullopt, kParagraphGap);
    QList<pdf::TableRow> rows;
    for (int i = 1; i <= kTableRows; ++i) {
        QList<pdf::NodePtr> cells;
        for (const QString& cell : rowTexts(i))
            cells << pdf::text(cell, style);
        rows << pdf::TableRow{cells};
    }
    // The 1:3:1 flex, the padding and the 0.5 point border have counterparts in rawPages and
    // rawDocument; change them on both sides.
    body << pdf::table(rows, {.columns = {{.flex = 1}, {.flex = 3}, {.flex = 1}},
                              .cellPadding = pdf::EdgeInsets::all(kCellPadding),
                              .insideHorizontal = pdf::Border{Qt::gray, 0.5}});
    pdf::Document document;
    document.addMultiPage(pdf::MultiPage{.format = {.margins = pdf::EdgeInsets::all(kMargin)}, .body = body});
    return document.save();
}

// One line of text where the kit puts it: its font, its baseline origin, its text.
struct Run {
    QString text;
    // In points from the page's top left corner, margin included; rawDocument scales it when
    // drawing.
    QPointF baseline;
};
struct RawPage {
    // Text runs and the y positions, in points, of the lines under the table rows. A y is enough
    // because every rule runs from margin to margin.
    std::vector<Run> runs;
    std::vector<double> rules;
};

// The lines of the same document, broken and paginated once, as the kit does.
std::vector<RawPage> rawPages(QPdfWriter& writer)
{
    // The writer is the measuring device here, so the caller must already have set it to
    // kResolution; otherwise dividing by kScale does not give points.
    const QFont font = pdf::qFontFor(bodyStyle(), &writer);
    const QSizeF page = pdf::PageFormat::a4();
    const double width = page.width() - 2 * kMargin;
    const double bottom = page.height() - kMargin;
    std::vector<RawPage> pages(1);
    double y = kMargin;
    // Moves to a new page when a block does not fit, without advancing y; the caller does that.
    // With bottom at 802, a 40 point block at y = 780 would end at 820, so it starts at y = 40 on
    // the next page. The y > kMargin test keeps a block taller than a page from leaving an empty
    // page before it.
    auto place = [&](double height) {
        if (y > kMargin && y + height > bottom) {
            pages.emplace_back();
            y = kMargin;
        }
    };
    auto lines = [&](const QString& text, double lineWidth) {
        std::vector<std::pair<QString, double>> result; // text, height
        QTextLayout layout(text, font, &writer);
        QTextOption option;
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        // setLineWidth does the breaking, so it has to come before the line's text range and
        // height are read. createLine returns an invalid line once the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth * kScale);
            result.emplace_back(text.mid(line.textStart(), line.textLength()), line.height() / kScale);
        }
        layout.endLayout();
        return result;
    };
    // Runs are drawn from their baseline while y tracks the top of a line; adding the ascent
    // converts one to the other.
    const double ascent = QFontMetricsF(font, &writer).ascent() / kScale;
    for (int i = 1; i <= kParagraphs; ++i) {
        // The full height is summed before place, so a paragraph is never split between pages.
        const auto paragraph = lines(paragraphText(i), width);
        double height = 0;
        for (const auto& line : paragraph)
            height += line.second;
        place(height);
        for (const auto& line : paragraph) {
            pages.back().runs.push_back({line.first, QPointF(kMargin, y + ascent)});
            y += line.second;
        }
        // The gap may push y past the bottom; the next place call then opens a page and resets y,
        // which drops the gap.
        y += kParagraphGap;
    }
    // The kit table's 1:3:1 flex in points; the three widths add up to the text width.
    const double columns[] = {width / 5, width * 3 / 5, width / 5};
    for (int i = 1; i <= kTableRows; ++i) {
        const QStringList cells = rowTexts(i);
        double height = 0;
        std::vector<std::vector<std::pair<QString, double>>> cellLines;
        for (int c = 0; c < 3; ++c) {
            // Cells are broken first and kept, because the row's height, that of its tallest cell,
            // must be known before place can choose the page.
            cellLines.push_back(lines(cells[c], columns[c] - 2 * kCellPadding));
            double cellHeight = 0;
            for (const auto& line : cellLines.back())
                cellHeight += line.second;
            height = std::max(height, cellHeight + 2 * kCellPadding);
        }
        place(height);
        double x = kMargin;
        for (int c = 0; c < 3; ++c) {
            double lineY = y + kCellPadding;
            for (const auto& line : cellLines[c]) {
                pages.back().runs.push_back({line.first, QPointF(x + kCellPadding, lineY + ascent)});
                lineY += line.second;
            }
            x += columns[c];
        }
        y += height;
        // y is already the lower edge of the row, and place ran before the row's runs, so the rule
        // lands on the same page as its text.
        pages.back().rules.push_back(y);
    }
    return pages;
}

// Only draws: line breaks and positions come ready in pages, so the timing holds no layout work.
QByteArray rawDocument(const std::vector<RawPage>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    // Without page margins the painter's origin is the page corner, which fits positions that
    // already include kMargin.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const QFont font = pdf::qFontFor(bodyStyle(), &writer);
    const double right = pdf::PageFormat::a4().width() - kMargin;
    QPainter painter(&writer);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The writer starts with its first page open, so newPage is needed only between pages.
        if (p > 0)
            writer.newPage();
        painter.setFont(font);
        // The rules leave a gray pen behind, so the text colour is set again for each page.
        painter.setPen(QColor(0x0E, 0x3D, 0x4F));
        for (const Run& run : pages[p].runs)
            painter.drawText(run.baseline * kScale, run.text);
        painter.setPen(QPen(Qt::gray, 0.5 * kScale));
        for (const double rule : pages[p].rules)
            painter.drawLine(QPointF(kMargin, rule) * kScale, QPointF(right, rule) * kScale);
    }
    // Ending the painter completes the PDF in the buffer, so it has to happen before bytes is
    // returned.
    painter.end();
    return bytes;
}

// Nothing is painted on this writer; it only supplies font metrics. The benchmarks call this
// before their loops to keep line breaking out of the raw time.
std::vector<RawPage> preparedRawPages()
{
    QByteArray scratch;
    QBuffer buffer(&scratch);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    return rawPages(writer);
}

void BM_PdfKitTwentyPages(benchmark::State& state)
{
    bench::ensureApplication();
    std::size_t size = 0;
    for (auto _ : state) {
        const QByteArray pdf = kitDocument();
        size = std::size_t(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PdfKitTwentyPages)->Unit(benchmark::kMillisecond);

void BM_PdfRawWriterTwentyPages(benchmark::State& state)
{
    bench::ensureApplication();
    const std::vector<RawPage> pages = preparedRawPages();
    for (auto _ : state) {
        const QByteArray pdf = rawDocument(pages);
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_PdfRawWriterTwentyPages)->Unit(benchmark::kMillisecond);

// Both variants run in turn within each iteration, so a slow phase of the machine affects both
// sums. The time the benchmark itself reports is that of the two together.
void BM_PdfKitToRawRatio(benchmark::State& state)
{
    bench::ensureApplication();
    const std::vector<RawPage> pages = preparedRawPages();
    using Clock = std::chrono::steady_clock;
    Clock::duration kit{};
    Clock::duration raw{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(kitDocument().size());
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(rawDocument(pages).size());
        raw += Clock::now() - middle;
        kit += middle - start;
    }
    // The sums cover all iterations: 60 ms for the kit against 40 ms raw gives 1.5. A raw sum of
    // zero reports 0 instead of dividing by it.
    state.counters["ratio"] = raw.count() > 0 ? double(kit.count()) / double(raw.count()) : 0;
    state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_PdfKitToRawRatio)->Unit(benchmark::kMillisecond);

} // namespace
