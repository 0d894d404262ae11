// One hover step over a day column of the planner calendar: 20 weeks of planner events for five
// therapists in priority order, the column of a Wednesday in the middle with four further therapists. A
// step moves the pointer to another slot (the label and therapist for the bubble), and paints the column:
// its computed backgrounds with their joins to the neighbouring days, and the ghost. Beside it, in the same
// run, painting that column's computed background paths alone; the ratio is what hovering adds.
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "app/ui/office/screens/appointments/planner/finder_calendar_detector.h"
#include "bench/app_bench_support.h"

using namespace Qt::StringLiterals;
using namespace finder_calendar;

namespace {

constexpr int kHoverTherapists = 5;
constexpr int kHoverWeeks = 20;
constexpr int kHoverStartHour = 7;
constexpr int kHoverEndHour = 19;

PreviewEvent entry(CalendarEntryType type, const DateTime& day, int fromMinute, int toMinute, qint64 therapist)
{
    PreviewEvent event;
    event.date = day;
    event.start = day.add(std::chrono::minutes(fromMinute));
    event.end = day.add(std::chrono::minutes(toMinute));
    event.payload = PreviewCalendarEvent{therapist, type, std::nullopt};
    return event;
}

struct HoverWorld {
    TimelineEventStore<PreviewCalendarEvent> store;
    std::vector<Therapist> therapists;
    std::unique_ptr<FinderCalendarDetector> detector;
    QImage canvas;
    QString label;

    HoverWorld()
    {
        bench::ensureApplication();
        for (int i = 0; i < kHoverTherapists; ++i) {
            Therapist therapist;
            therapist.id = i + 1;
            therapist.firstName = u"T"_s + QString::number(i + 1);
            therapist.lastName = u"Berg"_s;
            therapist.color = i;
            therapists.push_back(therapist);
        }
        const DateTime monday = DateTime::local(2030, 1, 7);
        QList<PreviewEvent> events;
        for (int day = 0; day < kHoverWeeks * 7; ++day) {
            const DateTime date = monday.addCalendarDays(day);
            for (int t = 0; t < kHoverTherapists; ++t) {
                const qint64 id = t + 1;
                const int shift = 30 * t;
                events << entry(CalendarEntryType::patientAvailable, date, 8 * 60 + shift, 11 * 60 + shift, id)
                       << entry(CalendarEntryType::patientAvailable, date, 14 * 60 + shift, 17 * 60, id)
                       << entry(CalendarEntryType::therapistBlocked, date, 12 * 60, 13 * 60 + shift, id)
                       << entry(CalendarEntryType::appointmentSuggestion, date, 9 * 60 + shift, 9 * 60 + 45 + shift, id);
            }
            events << entry(CalendarEntryType::patientOld, date, 17 * 60 + 30, 18 * 60 + 15, 1);
        }
        store.addAll(events);

        FinderCalendarDetector::Inputs inputs;
        inputs.spec.date = monday.addCalendarDays(7 * (kHoverWeeks / 2) + 2);
        inputs.spec.startHour = kHoverStartHour;
        inputs.spec.heightPerMinute = heightPerMinute(45);
        inputs.spec.height = (kHoverEndHour - kHoverStartHour) * 60 * inputs.spec.heightPerMinute;
        inputs.spec.width = 64;
        inputs.spec.snapMinutes = 15;
        inputs.spec.durationMinutes = 45;
        inputs.spec.therapist = therapists.front();
        inputs.spec.otherTherapists.assign(therapists.begin() + 1, therapists.end());
        inputs.store = &store;
        inputs.isHoliday = [](const DateTime&) { return false; };
        inputs.showBubble = [this](const QString& text, const QColor&, const QPointF&) { label = text; };
        detector = std::make_unique<FinderCalendarDetector>(std::move(inputs), nullptr);
        canvas = QImage(64, int(detector->spec().height) + 1, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        detector->blocks(); // computed once, as after the search
    }

    ~HoverWorld() { detector.reset(); } // before the label its bubble writes to

    void paint()
    {
        QPainter painter(&canvas);
        detector->paint(painter);
    }
};

void BM_PlannerHoverStep(benchmark::State& state)
{
    HoverWorld world;
    const double step = 15 * world.detector->spec().heightPerMinute;
    int slot = 0;
    for (auto _ : state) {
        slot = (slot + 7) % 40;
        world.detector->hover(QPointF(20, slot * step + 1));
        world.paint();
        benchmark::DoNotOptimize(world.label);
    }
    state.counters["computations"] = world.detector->backgroundComputations();
}
BENCHMARK(BM_PlannerHoverStep)->Unit(benchmark::kMicrosecond);

void BM_PlannerColumnBackgroundPaint(benchmark::State& state)
{
    HoverWorld world;
    for (auto _ : state)
        world.paint();
    state.counters["blocks"] = double(world.detector->blocks().size());
}
BENCHMARK(BM_PlannerColumnBackgroundPaint)->Unit(benchmark::kMicrosecond);

} // namespace
