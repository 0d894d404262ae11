// The unlock PIN hash (memory-hard, run on the UI thread for every PIN typed; its cost is what a stolen hash
// costs per guess) and the chained SHA-256 hash of before (still checked for PINs stored before), against
// 12 000 raw OpenSSL SHA-256 calls over 32 bytes, so the cost of the text handling and Base64 around the
// digests is visible.
#include <array>

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include "app/data/services/access/pin_utils.h"
#include "platform/crypto/pin_hash.h"

namespace {

void BM_HashPin(benchmark::State& state)
{
    const QString salt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    for (auto _ : state)
        benchmark::DoNotOptimize(PinUtils::hashPin(QStringLiteral("4821"), salt));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMillisecond);

void BM_ChainedPinHash(benchmark::State& state)
{
    const QString salt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    for (auto _ : state)
        benchmark::DoNotOptimize(pin_hash::hash(QStringLiteral("4821"), salt));
}
BENCHMARK(BM_ChainedPinHash)->Unit(benchmark::kMicrosecond);

void BM_RawSha256Chain(benchmark::State& state)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    std::array<unsigned char, SHA256_DIGEST_LENGTH> next{};
    for (auto _ : state) {
        for (int round = 0; round < 12'000; ++round) {
            SHA256(digest.data(), digest.size(), next.data());
            digest = next;
        }
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_RawSha256Chain)->Unit(benchmark::kMicrosecond);

} // namespace
