/*
 * Measures how fast one StreamController passes integers to ten listeners, directly or through a
 * mapped stream. Both benchmarks call fanOut, which subscribes once and then, in each timed
 * iteration, adds the events and drains the posted deliveries. A final count reports an error if
 * the deliveries do not add up.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "platform/reactive/stream_controller.h"

namespace {

// Streams deliver through the event loop, so the benchmark needs the application object.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "platform_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// 10 000 adds fanned out to 10 listeners, including the posted delivery.
void fanOut(benchmark::State& state, bool throughMap)
{
    ensureApplication();
    constexpr int kEvents = 10'000;
    constexpr int kListeners = 10;
    StreamController<int> controller;
    const Stream<int> stream = throughMap ? controller.stream().map([](int v) { return v + 1; }) : controller.stream();
    std::int64_t received = 0;
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < kListeners; ++i)
        subscriptions.push_back(stream.listen([&received](int) { ++received; }));

    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i)
            controller.add(i);
        // Delivers what the adds have posted without running an event loop; without it the
        // listeners' work would go unmeasured.
        QCoreApplication::sendPostedEvents();
    }
    if (received != state.iterations() * kEvents * kListeners)
        state.SkipWithError("not every event was delivered");
    // Items are deliveries, not adds: 100,000 per iteration.
    state.SetItemsProcessed(received);
}

void BM_StreamControllerFanOut(benchmark::State& state)
{
    fanOut(state, false);
}
void BM_StreamControllerFanOutThroughMap(benchmark::State& state)
{
    fanOut(state, true);
}

} // namespace

BENCHMARK(BM_StreamControllerFanOut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamControllerFanOutThroughMap)->Unit(benchmark::kMicrosecond);
