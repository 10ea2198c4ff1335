// The analysis and the mixing of a whole new PAD; each should stay well
// under 50 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/VelHash.h"
#include "tests/support/SeededBytes.h"

namespace {

// Same size as the Variant 2 PAD in the generation and archive benchmarks.
constexpr std::size_t kPadSize = 3293184;

void BM_Analyze(benchmark::State& state) {
    // The pad is built before the timed loop, so only analysis is measured.
    const std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
    keymill::cPADanalyzer analyzer;
    for (auto _ : state) {
        // DoNotOptimize keeps each result observable, so neither call can be dropped. MeanDelta is
        // read on every iteration and counts toward the timed work.
        benchmark::DoNotOptimize(analyzer.Analyze(pad));
        benchmark::DoNotOptimize(analyzer.MeanDelta());
    }
    // Throughput is reported in PAD bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_Analyze)->Unit(benchmark::kMillisecond);

void BM_MixingPad(benchmark::State& state) {
    std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
    keymill::cVelHash hash;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.MixingPad(pad));
        // ClobberMemory makes pending writes count as observed, so the mixing work cannot be
        // elided.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_MixingPad)->Unit(benchmark::kMillisecond);

void BM_Digest(benchmark::State& state) {
    const std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
    uint8_t digest[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(keymill::cVelHash::Digest(pad, digest));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_Digest)->Unit(benchmark::kMillisecond);

void BM_WindowVariety(benchmark::State& state) {
    const std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
    keymill::cPADanalyzer analyzer;
    // WindowVariety is measured alone, so Analyze runs once before the loop. A nonzero return
    // skips the benchmark.
    if (analyzer.Analyze(pad) != 0) {
        state.SkipWithError("analysis failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyzer.WindowVariety());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_WindowVariety)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
