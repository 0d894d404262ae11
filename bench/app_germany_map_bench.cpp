// One frame of the catchment map at 1000 × 462 around Stuttgart at zoom 10: the state outlines, 2 000
// weighted patient positions as heat map, the city labels and the marker, beside the outlines alone in the
// same run. Two cases: a drag frame (the camera moved, zoom kept: the heat image is reused) and a zoom
// frame (each frame at another zoom: outlines simplified and heat image computed anew). Counters (CPU time
// of this thread): milliseconds of the full frame and of the outlines alone, and their ratio.
#include <cmath>
#include <memory>
#include <vector>

#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include "app/ui/office/screens/statistics/germany_map_widget.h"
#include "bench/app_bench_support.h"

namespace germany_map_bench {

using bench::cpuMilliseconds;
using namespace germany_map;

constexpr int kPoints = 2'000;
const GeoPosition kStuttgart{48.775845, 9.182932};

std::vector<HeatPoint> patientPositions()
{
    QRandomGenerator random(42);
    std::vector<HeatPoint> points;
    for (int i = 0; i < kPoints; ++i) {
        // Denser near the practice, thinning out over some 40 km.
        const double distance = std::pow(random.generateDouble(), 2) * 0.4;
        const double angle = random.generateDouble() * 2 * M_PI;
        points.push_back({{kStuttgart.latitude + distance * std::sin(angle) * 0.66, kStuttgart.longitude + distance * std::cos(angle)},
                          double(1 + random.bounded(4))});
    }
    return points;
}

std::unique_ptr<GermanyMapWidget> makeMap(bool full)
{
    bench::ensureApplication();
    GermanyMapWidget::Options options;
    options.center = kStuttgart;
    options.zoom = 10;
    options.heatPoints = patientPositions();
    options.marker = kStuttgart;
    options.cornerRadius = 32;
    auto map = std::make_unique<GermanyMapWidget>(options);
    map->resize(1000, 462);
    map->setHeatMapShown(full);
    map->setCityLabelsShown(full);
    return map;
}

double frameMs(GermanyMapWidget& map, QImage& target, const MapCamera& camera)
{
    const double start = cpuMilliseconds();
    map.setCamera(camera);
    map.render(&target);
    return cpuMilliseconds() - start;
}

void runFrames(benchmark::State& state, bool changeZoom)
{
    auto full = makeMap(true);
    auto outlines = makeMap(false);
    QImage target(1000, 462, QImage::Format_ARGB32_Premultiplied);
    // First frames outside the measurement: the data read and the first heat image.
    full->render(&target);
    outlines->render(&target);
    double fullMs = 0;
    double outlinesMs = 0;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        MapCamera camera = full->camera();
        camera = changeZoom ? camera.zoomedAround({500, 231}, frame % 2 ? 0.25 : -0.25) : camera.panned({frame % 2 ? 3.0 : -3.0, 1.0});
        fullMs += frameMs(*full, target, camera);
        outlinesMs += frameMs(*outlines, target, camera);
    }
    const double runs = double(state.iterations());
    state.counters["frame_ms"] = fullMs / runs;
    state.counters["outlines_ms"] = outlinesMs / runs;
    state.counters["ratio"] = fullMs / outlinesMs;
}

void BM_GermanyMapDragFrame(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_GermanyMapDragFrame)->Unit(benchmark::kMillisecond);

void BM_GermanyMapZoomFrame(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_GermanyMapZoomFrame)->Unit(benchmark::kMillisecond);

} // namespace germany_map_bench
