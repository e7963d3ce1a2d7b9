// Stored-secret cipher: SHA-1 and Twofish throughput, and the cost of turning one login password into its
// stored text form (key schedule included, as every call builds one).
#include "secret/secret_cipher.h"
#include "secret/sha1.h"
#include "secret/twofish.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

void BM_Sha1(benchmark::State& state) {
    const std::vector<std::uint8_t> message(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::array<std::uint8_t, TSha1::kDigestBytes> digest{};
    TSha1 hash;
    for (auto _ : state) {
        hash.Start();
        hash.AddBytes(message);
        hash.Finish(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(64 * 1024);

void BM_TwofishBlocks(benchmark::State& state) {
    TTwofish cipher;
    const std::array<std::uint8_t, 20> key{};
    cipher.SetKey(key, 160);
    std::vector<std::uint8_t> data(64 * 1024, 0x5A);
    for (auto _ : state) {
        cipher.EncryptCBC(data, data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_TwofishBlocks);

// CFB-8 costs one block encryption per byte: the mode of the stored secret.
void BM_TwofishCfb8(benchmark::State& state) {
    TTwofish cipher;
    const std::array<std::uint8_t, 20> key{};
    cipher.SetKey(key, 160);
    std::vector<std::uint8_t> data(4 * 1024, 0x5A);
    for (auto _ : state) {
        cipher.EncryptCFB8bit(data, data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_TwofishCfb8);

void BM_TwofishKeySchedule(benchmark::State& state) {
    const std::array<std::uint8_t, 20> key{};
    for (auto _ : state) {
        TTwofish cipher;
        cipher.SetKey(key, 160);
        benchmark::DoNotOptimize(cipher.GetIV());
    }
}
BENCHMARK(BM_TwofishKeySchedule);

void BM_EncryptSecret8Bytes(benchmark::State& state) {
    const QString password = QStringLiteral("KDT350AB");
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncryptSecret(password));
    }
}
BENCHMARK(BM_EncryptSecret8Bytes);

} // namespace

BENCHMARK_MAIN();
