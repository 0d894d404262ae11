// The unlock PIN hash (12 000 chained SHA-256 digests, run on the UI thread for every PIN typed) against
// 12 000 raw OpenSSL SHA-256 calls over 32 bytes, so the cost of the text handling and Base64 around the
// digests is visible.
#include <array>

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include "app/data/services/access/pin_utils.h"

namespace {

void BM_HashPin(benchmark::State& state)
{
    const QString salt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    for (auto _ : state)
        benchmark::DoNotOptimize(PinUtils::hashPin(QStringLiteral("4821"), salt));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMicrosecond);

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
