// The scrawler on the largest input it takes (100 MiB) for a Variant-2 PAD,
// with no progress display and hence no pauses: load, both trims, both mixing
// stages, delivery. Goal: under 1 s. The mixing stages alone and the writing
// of a Variant-2 PAD are measured for information.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "keymaterial/PadScrawler.h"
#include "keymaterial/PadWriter.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The size of a Variant-2 PAD in bytes. The pipeline target, the stage buffers (before their
// extras) and the writer all use it.
constexpr int64_t kPadSize = 3'293'184;
// 100 * 1024 * 1024 = 104,857,600 bytes.
constexpr std::size_t kInputSize = 100 * 1024 * 1024;

// A temporary folder with the 100 MiB input, made once and removed at exit.
struct Sandbox {
    // dir must be declared before root and input, because members are built in declaration order
    // and root takes its path from dir.
    keymill::test::TempDir dir;
    fs::path root = dir.path();
    fs::path input = root / "input.bin";
    bool ok = false;

    Sandbox() {
        keymill::test::WriteBytes(input, keymill::test::SeededBytes(20260327, kInputSize));
        ok = true;
    }
};

// A function-local static, so the 100 MiB file is written on first use by whichever benchmark runs
// first. Both the pipeline and the writer benchmark then share it.
Sandbox& TheSandbox() {
    static Sandbox sandbox;
    return sandbox;
}

void BM_ScrawlerPipeline(benchmark::State& state) {
    Sandbox& box = TheSandbox();
    if (!box.ok) {
        state.SkipWithError("cannot create the input file");
        return;
    }
    // The target and PAD size are set once. Each iteration runs Load, Process and Deliver on the
    // same scrawler into the same pad. The || chain stops at the first nonzero status, so a failed
    // Load skips the other two.
    std::vector<uint8_t> pad(kPadSize);
    keymill::cPADscrawler scrawler;
    scrawler.SetTarget(pad);
    scrawler.PadSize(kPadSize);
    for (auto _ : state) {
        if (scrawler.Load(box.input, false, nullptr) != 0 || scrawler.Process() != 0 ||
            scrawler.Deliver() != 0) {
            state.SkipWithError("scrawler failed");
            return;
        }
        benchmark::DoNotOptimize(pad.data());
    }
    // Throughput is counted against the 100 MiB input, not against the PAD produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kInputSize));
}
// Timed by the wall clock, so time spent waiting on the file also counts.
BENCHMARK(BM_ScrawlerPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stage works in place on kPadSize plus kFoldExtra bytes. The buffer is never refilled, so
// each iteration after the first mixes the previous iteration's output.
void BM_Scrawler1(benchmark::State& state) {
    std::vector<uint8_t> work = keymill::test::SeededBytes(
        1, static_cast<std::size_t>(kPadSize + keymill::scrawler_stages::kFoldExtra));
    for (auto _ : state) {
        if (keymill::scrawler_stages::Scrawler1(work) != 0) {
            state.SkipWithError("Scrawler1 failed");
            return;
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * work.size()));
}
BENCHMARK(BM_Scrawler1)->Unit(benchmark::kMillisecond);

// Also in place and never refilled, on kPadSize plus kTrimExtra bytes. The braces pass a
// value-initialised second argument.
void BM_Scrawler2(benchmark::State& state) {
    std::vector<uint8_t> work = keymill::test::SeededBytes(
        2, static_cast<std::size_t>(kPadSize + keymill::scrawler_stages::kTrimExtra));
    for (auto _ : state) {
        if (keymill::scrawler_stages::Scrawler2(work, {}) != 0) {
            state.SkipWithError("Scrawler2 failed");
            return;
        }
        benchmark::DoNotOptimize(work.data());
    }
    // Sixteen passes over half the buffer each.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 8 * work.size()));
}
BENCHMARK(BM_Scrawler2)->Unit(benchmark::kMillisecond);

// Every iteration writes the same PAD to the same path in the sandbox folder.
void BM_WritePadVariant2(benchmark::State& state) {
    Sandbox& box = TheSandbox();
    if (!box.ok) {
        state.SkipWithError("no sandbox folder");
        return;
    }
    const std::vector<uint8_t> pad = keymill::test::SeededBytes(3, kPadSize);
    const fs::path target = box.root / "PAD";
    for (auto _ : state) {
        if (keymill::WritePad(target, keymill::kPadVariant2, pad) != 0) {
            state.SkipWithError("WritePad failed");
            return;
        }
    }
    // kPadSize is already int64_t, so the product needs no further cast.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPadSize);
}
BENCHMARK(BM_WritePadVariant2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
