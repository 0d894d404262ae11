// The patient media grid offscreen: painting one 900 × 600 viewport of the tiles of 1 000 items against the
// same viewport of 20 items, in the same run. Every item is a small picture given inline, so thumbnails come
// from the cache after the first paint. Counters: milliseconds of this thread's CPU time per paint for both
// and their ratio (the target is at most 1.2: the grid paints only what the viewport shows).
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/office/screens/shared/patient_images_section.h"
#include "app/ui/shared/views/images/image_thumbnails.h"
#include "bench/app_bench_support.h"

namespace {

using bench::cpuMilliseconds;

QString inlinePicture(int seed)
{
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

std::vector<PatientImage> media(int count)
{
    std::vector<PatientImage> items;
    for (int i = 0; i < count; ++i) {
        PatientImage item;
        item.id = i + 1;
        item.imagePath = QStringLiteral("p/%1.jpg").arg(i);
        item.imageUrl = inlinePicture(i % 50);
        item.title = QStringLiteral("Aufnahme %1").arg(i + 1);
        items.push_back(item);
    }
    return items;
}

double paintViewport(PatientImageGrid& grid, int rounds)
{
    QImage target(900, 600, QImage::Format_ARGB32_Premultiplied);
    const double start = cpuMilliseconds();
    for (int i = 0; i < rounds; ++i) {
        target.fill(Qt::transparent);
        grid.render(&target, QPoint(), QRegion(0, 0, 900, 600));
    }
    return (cpuMilliseconds() - start) / rounds;
}

void BM_MediaTilesViewportPaint(benchmark::State& state)
{
    bench::ensureApplication();
    SupabaseImageBytes store({.resolve = {}, .download = {}, .diskCache = nullptr});
    ImageThumbnails thumbnails(store);
    PatientImageGrid many(media(1000), {}, thumbnails);
    PatientImageGrid few(media(20), {}, thumbnails);
    for (PatientImageGrid* grid : {&many, &few}) {
        grid->resize(900, grid->heightForWidth(900));
        paintViewport(*grid, 1); // thumbnails into the cache
    }
    double manyMs = 0;
    double fewMs = 0;
    int runs = 0;
    for (auto _ : state) {
        manyMs += paintViewport(many, 5);
        fewMs += paintViewport(few, 5);
        ++runs;
    }
    state.counters["many_ms"] = manyMs / runs;
    state.counters["few_ms"] = fewMs / runs;
    state.counters["ratio"] = manyMs / fewMs;
}
BENCHMARK(BM_MediaTilesViewportPaint)->Unit(benchmark::kMillisecond);

} // namespace
