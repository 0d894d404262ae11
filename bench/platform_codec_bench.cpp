#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "platform/channels/message_buffer.h"
#include "platform/channels/standard_message_codec.h"

namespace {

// A map message of `count` text keys to integers, every key distinct.
QByteArray mapOfTextKeys(int count)
{
    MessageWriter writer;
    writer.putUint8(13);
    StandardMessageCodec::writeSize(writer, quint32(count));
    for (int i = 0; i < count; ++i) {
        StandardMessageCodec::writeValue(writer, QStringLiteral("key-%1").arg(i));
        StandardMessageCodec::writeValue(writer, i);
    }
    return writer.take();
}

// Decoding a large map: each entry must be found without searching the ones before it.
void BM_DecodeLargeMap(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QByteArray wire = mapOfTextKeys(count);
    for (auto _ : state) {
        EncodableValue decoded = StandardMessageCodec::decodeMessage(wire);
        const auto* map = decoded.getIf<EncodableMap>();
        if (!map || map->size() != std::size_t(count)) {
            state.SkipWithError("the map did not decode with every entry");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecodeLargeMap)->Arg(1'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A message of nested lists one level past the bound: refused without walking the stack into the ground.
void BM_RejectDeepNesting(benchmark::State& state)
{
    QByteArray wire = QByteArray::fromHex("0c01").repeated(int(state.range(0)));
    wire.append('\0');
    for (auto _ : state) {
        try {
            StandardMessageCodec::decodeMessage(wire);
            state.SkipWithError("the deep message decoded");
            break;
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_RejectDeepNesting)->Arg(StandardMessageCodec::kMaxNestingDepth + 1)->Arg(50'000);

} // namespace
