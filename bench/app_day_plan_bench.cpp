// A day plan of 6 therapists with 40 tiles each (every fifth a hatched blocked slot) through the day plan
// renderer, beside QPdfWriter drawing the same tile rectangles, stripes, outlines, hatch lines, grid lines and
// text runs itself at precomputed places. The third benchmark times both in the same run and reports the
// ratio (renderer / raw), which should stay at most 2.

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/data/documents/day_plan_pdf/day_plan_pdf_renderer.h"
#include "app/data/documents/pdf/pdf_kit.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "bench/app_bench_support.h"
#include "tests/app/documents/day_plan_pdf/day_plan_sample.h"

namespace {

constexpr int kPlanTherapists = 6;
constexpr int kTilesEach = 40;
constexpr int kPlanResolution = 720;
// PDF points are 1/72 inch, so at 720 dpi one point is 10 device units.
constexpr double kPlanScale = kPlanResolution / 72.0;

// Builds the input for both sides, so renderer and raw writer draw the same appointments. The
// dates come from fixed helpers rather than the clock.
DayPlanPdfData samplePlan()
{
    std::vector<TherapistWithDetails> therapists;
    std::vector<AppointmentWithDetails> appointments;
    for (int t = 0; t < kPlanTherapists; ++t) {
        therapists.push_back(day_plan_test::therapist(t + 1, QStringLiteral("Therapeut%1").arg(t), QStringLiteral("Sommerfeld"), t,
                                                      std::pair{7, 21}));
        for (int i = 0; i < kTilesEach; ++i) {
            // Minutes since midnight, in back-to-back slots of 20 minutes from 7:00. Tile 4 runs
            // from 8:20 to 8:40, and the last, tile 39, from 20:00 to 20:20, inside the working
            // hours of 7 to 21.
            const int start = 7 * 60 + i * 20;
            const DateTime from = day_plan_test::at(start / 60, start % 60);
            const DateTime to = day_plan_test::at((start + 20) / 60, (start + 20) % 60);
            // Tiles 4, 9, 14 and so on up to 39 become blockers: 8 of 40 per therapist, 48 of 240
            // in the plan.
            appointments.push_back(i % 5 == 4 ? day_plan_test::blocker(t + 1, from, to, QStringLiteral("Pause"))
                                              : day_plan_test::appointment(t + 1, from, to, QStringLiteral("Erika"),
                                                                           QStringLiteral("Muster%1").arg(i)));
        }
    }
    DayPlanPdfInput input;
    input.appointments = appointments;
    input.createdAt = day_plan_test::at(12, 0);
    input.date = day_plan_test::planDay();
    input.schedulingMode = SchedulingMode::roster;
    input.therapists = therapists;
    return buildDayPlanPdfData(input);
}

// One tile with its place in points and its finished texts, so that the raw writer neither lays
// out nor formats anything while it is timed.
struct RawTile {
    QRectF box;
    bool hatched = false;
    QString title;
    QString time;
};

// The tiles where the renderer puts them (one page: 531 points of content, a grid of about 600 points).
std::vector<RawTile> rawTiles(const DayPlanPdfData& plan)
{
    const double gridTop = 140;
    const double gridHeight = 620;
    // Takes 30 points off the content width on the left and splits the rest: 501.28 / 6 is about
    // 83.55 points per column. The divisor is the constant, so the plan must have that many
    // columns.
    const double columnWidth = (531.28 - 30) / kPlanTherapists;
    // Points per minute, after 24 points at the top of the grid are set aside. A window of 840
    // minutes gives 596 / 840, about 0.71, so a 20-minute tile is about 14.2 points high.
    const double scale = (gridHeight - 24) / plan.windowMinutes();
    std::vector<RawTile> tiles;
    for (qsizetype c = 0; c < plan.columns.size(); ++c) {
        for (const DayPlanEntry& entry : plan.columns[c].entries) {
            const double top = gridTop + 24 + (entry.span.start - plan.windowStart) * scale;
            // The inset of 0.6 points on each side leaves a gap of 1.2 between neighbouring
            // columns; the first tile starts at x = 62.6. Of the time label just the part before
            // the first " – " is kept, and a label without that separator stays whole.
            tiles.push_back({QRectF(32 + 30 + c * columnWidth + 0.6, top, columnWidth - 1.2, (entry.span.end - entry.span.start) * scale),
                             entry.kind == DayPlanEntryKind::blocker, entry.shortTitle,
                             entry.timeLabel.section(QStringLiteral(" – "), 0, 0)});
        }
    }
    return tiles;
}

// Creates a complete document per call, including writer setup and font loading, so these costs
// are part of the raw time as well.
QByteArray rawDayPlanDocument(const std::vector<RawTile>& tiles)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPlanResolution);
    // Zero margins put the origin at the corner of the page, which the absolute tile positions
    // depend on.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const BrandedPdfFonts fonts = BrandedPdfFonts::load();
    const QFont bold = pdf::qFontFor(pdf::TextStyle{.font = fonts.bold, .size = 7}, &writer);
    const QFont regular = pdf::qFontFor(pdf::TextStyle{.font = fonts.regular, .size = 6}, &writer);
    QPainter painter(&writer);
    // From here on coordinates are in points, the unit of the tile boxes.
    painter.scale(kPlanScale, kPlanScale);
    painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 0.5));
    // Draws 15 lines for the 14 hours from 7 to 21. They start at 164, the grid top of 140 plus
    // 24, and 42.6 is 60 minutes at 0.71 points each, so the last one lies at 760.4, the foot of
    // the grid.
    for (int hour = 0; hour <= 14; ++hour)
        painter.drawLine(QPointF(32, 164 + hour * 42.6), QPointF(563, 164 + hour * 42.6));
    for (const RawTile& tile : tiles) {
        painter.fillRect(tile.box, QColor(0xC8, 0xE0, 0xD0));
        if (tile.hatched) {
            // Limits the clip and the hatch pen to this block. Without the restore below,
            // everything drawn later would be cut to this tile.
            painter.save();
            painter.setClipRect(tile.box);
            painter.setPen(QPen(QColor(0xA0, 0xC0, 0xB0), 0.6));
            const double h = tile.box.height();
            // Each line climbs at 45 degrees from the bottom edge, moving right by the tile
            // height. Starting at -h fills the upper left corner, which lines from inside the tile
            // would miss; the clip cuts off what sticks out.
            for (double d = -h; d < tile.box.width() + h; d += 5)
                painter.drawLine(QPointF(tile.box.x() + d, tile.box.bottom()), QPointF(tile.box.x() + d + h, tile.box.y()));
            painter.restore();
        }
        // Stripe and outline come after the fill and the hatch, which would otherwise paint over
        // them.
        painter.fillRect(QRectF(tile.box.x(), tile.box.y(), 2.6, tile.box.height()), QColor(0x4F, 0xA5, 0x71));
        painter.setPen(QPen(QColor(0x40, 0x84, 0x5A), 0.5));
        painter.drawRect(tile.box);
        painter.save();
        // Undoes the scaling for the text, because the fonts were made for the writer's own
        // resolution and would come out ten times too large. The positions are multiplied by
        // kPlanScale instead, so they stay where they were in points.
        painter.scale(1 / kPlanScale, 1 / kPlanScale);
        painter.setFont(bold);
        painter.drawText(QPointF(tile.box.x() + 4, tile.box.y() + 8) * kPlanScale, tile.title);
        painter.setFont(regular);
        painter.drawText(QPointF(tile.box.x() + 4, tile.box.y() + 15) * kPlanScale, tile.time);
        painter.restore();
    }
    // Ending the painter completes the PDF in the buffer, so it must happen before bytes is
    // returned.
    painter.end();
    return bytes;
}

// The plan is built before the loop, so just the rendering is timed, with a new renderer in each
// iteration.
void BM_DayPlanRenderer(benchmark::State& state)
{
    bench::ensureApplication();
    const DayPlanPdfData plan = samplePlan();
    for (auto _ : state)
        benchmark::DoNotOptimize(DayPlanPdfRenderer().buildPdf(plan).size());
    state.counters["tiles"] = double(kPlanTherapists * kTilesEach);
}
BENCHMARK(BM_DayPlanRenderer)->Unit(benchmark::kMillisecond);

void BM_DayPlanRawWriter(benchmark::State& state)
{
    bench::ensureApplication();
    // Positions are computed once, outside the timed loop.
    const std::vector<RawTile> tiles = rawTiles(samplePlan());
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDayPlanDocument(tiles).size());
}
BENCHMARK(BM_DayPlanRawWriter)->Unit(benchmark::kMillisecond);

// Runs both sides in turn within each iteration, so a change in machine speed during the run
// affects them about equally.
void BM_DayPlanToRawRatio(benchmark::State& state)
{
    bench::ensureApplication();
    const DayPlanPdfData plan = samplePlan();
    const std::vector<RawTile> tiles = rawTiles(plan);
    using Clock = std::chrono::steady_clock;
    // The braces start both sums at zero; a duration declared without them would be uninitialized.
    Clock::duration renderer{};
    Clock::duration raw{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(DayPlanPdfRenderer().buildPdf(plan).size());
        // Serves as the end of the renderer's time and the start of the raw writer's.
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(rawDayPlanDocument(tiles).size());
        raw += Clock::now() - middle;
        renderer += middle - start;
    }
    // Divides the summed times rather than averaging a ratio per iteration: 300 ms against 200 ms
    // gives 1.5. With no raw time measured it reports 0 instead of dividing by zero.
    state.counters["ratio"] = raw.count() > 0 ? double(renderer.count()) / double(raw.count()) : 0;
}
BENCHMARK(BM_DayPlanToRawRatio)->Unit(benchmark::kMillisecond);

} // namespace
