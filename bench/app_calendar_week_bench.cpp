// Painting the office week: 5 therapists × 60 appointments (300 tiles over five days) into an offscreen
// image. Three figures in one run:
// - BM_PaintWeekTiles: the tiles as the week view paints them (names, times, status circles, badges); its
//   "vs_rects" counter is its time over that of filling plain rectangles at the same places (the budget is
//   at most 12×);
// - BM_FillWeekRects: those plain rectangles alone;
// - BM_PaintWholeWeek: the whole week view (grid, backgrounds, heads, tiles) grabbed at 1400 × 900 (the
//   budget is 16 ms).
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/views/calendar/timeline_layout.h"
#include "app/ui/shared/views/event/event_appointment.h"
#include "bench/app_bench_support.h"

namespace calendar_week_bench {

// Measures painting on a fixed week of made-up appointments, kept in one Week that is built on
// first use. Its constructor makes the events and also lays them out into rectangles, so
// paintTiles and fillRects draw at the same places without laying out again. The whole-view
// benchmark takes only the events and leaves the layout to PracticeWeekView. Each benchmark calls
// ensureApplication first, because text and widgets need a Qt application object.
constexpr int kTherapists = 5;
// Spread evenly over five days. More rows lengthen the days: with 75 the last slot would be 14 and
// start at 19:40, past the layout's endHour.
constexpr int kPerTherapist = 60;
constexpr double kHeightPerMinute = 1.5;

struct Week {
    // A standing time inside the painted week, so whatever depends on the current time comes out
    // the same in every run.
    FakeClock clock{DateTime::local(2025, 3, 26, 10, 7).microsecondsSinceEpoch()};
    QList<AppointmentEvent> events;
    // Each placed tile with its day column's left edge.
    QList<std::pair<QRectF, AppointmentPayload>> tiles;

    Week()
    {
        int id = 0;
        for (int t = 0; t < kTherapists; ++t) {
            for (int i = 0; i < kPerTherapist; ++i) {
                const int day = i % 5;
                const int slot = i / 5; // 12 per day, 08:00 to 18:00 in 50-minute steps
                const DateTime start = DateTime::local(2025, 3, 24 + day, 8).add(std::chrono::minutes(slot * 50));
                auto d = std::make_shared<AppointmentWithDetails>();
                d->appointment.id = ++id;
                d->appointment.therapistId = t + 1;
                d->appointment.start = start;
                // Every seventh lasts 60 minutes and runs ten minutes into the therapist's next
                // slot (08:00 to 09:00 against 08:50), so the layout also has overlaps to place;
                // 45 minutes leave a gap of five.
                d->appointment.end = start.add(std::chrono::minutes(i % 7 == 0 ? 60 : 45));
                d->appointment.status = i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("planned");
                // The differing divisors mix the marks over the tiles. Row 0 of each therapist
                // carries them all at once: completed, home visit, blocker and first appointment.
                d->appointment.homeVisit = i % 11 == 0;
                d->appointment.blocker = i % 29 == 0;
                d->therapist.id = t + 1;
                d->therapist.color = t;
                d->patient.firstName = QStringLiteral("Erika");
                d->patient.lastName = QStringLiteral("Mustermann %1").arg(i);
                d->isFirstAppointment = i % 13 == 0;
                events.append(AppointmentEvent{start, start, d->appointment.end, {}, {}, d});
            }
        }
        // (1400 - 73) / 5 = 265.4 per day, so the second day's column starts at 338.4.
        const double dayWidth = (1400.0 - 73) / 5;
        for (int day = 0; day < 5; ++day) {
            QList<AppointmentEvent> ofDay;
            for (const AppointmentEvent& e : events) {
                // The day of the month is enough, as all events lie in one month.
                if (e.date.day() == 24 + day)
                    ofDay.append(e);
            }
            // The ids listed here must match kTherapists, since the layout is told each event's
            // therapist by the lambda.
            const auto placed = layoutTimelineEvents<AppointmentPayload, qint64>(
                {.edgeInset = 1, .startHour = 7, .endHour = 19, .heightPerMinute = kHeightPerMinute, .width = dayWidth}, ofDay,
                {1, 2, 3, 4, 5}, [](const AppointmentEvent& e) -> std::optional<qint64> { return e.payload->appointment.therapistId; });
            for (const auto& p : placed)
                tiles.append({QRectF(73 + day * dayWidth + p.left, 105 + p.top, dayWidth - p.left - p.right, p.height), p.event.payload});
        }
    }
};

// Lives until the program ends, so the clock pointer put into a look stays valid.
Week& week()
{
    static Week w;
    return w;
}

// Returns seconds by its own clock. The painter is ended before the clock is read, so work it
// finishes there is counted.
double paintTiles(QImage& image, const EventAppointmentLook& look)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter painter(&image);
    for (const auto& [rect, details] : week().tiles)
        EventAppointment::paint(painter, rect, *details, look);
    painter.end();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Built like paintTiles, with the same rectangles in the same order, so that the two times differ
// only by what is drawn.
double fillRects(QImage& image)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter painter(&image);
    for (const auto& [rect, details] : week().tiles)
        painter.fillRect(rect, QColor(0x4F, 0xA5, 0x71));
    painter.end();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PaintWeekTiles(benchmark::State& state)
{
    bench::ensureApplication();
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    const EventAppointmentLook look{.clock = &week().clock, .hasStatusTap = true};
    paintTiles(image, look); // warm the text cache as a running view has it
    double tiles = 0;
    double rects = 0;
    for (auto _ : state) {
        tiles += paintTiles(image, look);
        state.PauseTiming();
        // Paused for the benchmark's own time, which covers the tiles alone; both sums come from
        // the helpers' clocks. Taking turns lets both meet the same load on the machine.
        rects += fillRects(image);
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(week().tiles.size());
    // A ratio of sums over equally many passes, so the iteration count cancels out: 30 ms over 3
    // ms gives 10.
    state.counters["vs_rects"] = rects > 0 ? tiles / rects : 0;
}
BENCHMARK(BM_PaintWeekTiles)->Unit(benchmark::kMillisecond);

void BM_FillWeekRects(benchmark::State& state)
{
    bench::ensureApplication();
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        benchmark::DoNotOptimize(fillRects(image));
}
BENCHMARK(BM_FillWeekRects)->Unit(benchmark::kMillisecond);

void BM_PaintWholeWeek(benchmark::State& state)
{
    bench::ensureApplication();
    // Declared before the globals and the view that use it, so it outlives both.
    FakeClock clock(DateTime::local(2025, 3, 26, 10, 7).microsecondsSinceEpoch());
    CalendarGlobals globals(clock);
    globals.mainEventStore.replaceAll(week().events);
    PracticeWeekViewSettings settings;
    settings.focusedDate = DateTime::local(2025, 3, 26);
    settings.minDate = DateTime::local(2025, 1, 1);
    settings.clock = &clock;
    PracticeWeekView view(settings, globals, nullptr);
    view.resize(1400, 900);
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    // One render before the loop takes the work that is done only once, such as the first layout
    // of a view that was never shown.
    view.render(&image);
    for (auto _ : state) {
        view.render(&image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintWholeWeek)->Unit(benchmark::kMillisecond);

} // namespace calendar_week_bench
