// The quality report of a whole new PAD against reading the PAD file once:
// the report should cost no more than one more read of the file. The file
// sits in the page cache, as it does right after the PAD was written.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "keymaterial/QualityReport.h"
#include "platform/File.h"
#include "tests/support/SeededBytes.h"

namespace {

constexpr std::size_t kPadSize = 3293184;

const std::filesystem::path& PadFile() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "keymill-quality-bench-PAD";
        const std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pad.data()),
                  static_cast<std::streamsize>(pad.size()));
        return p;
    }();
    return path;
}

// One read of the whole file in the report's chunk size, touching every byte.
void BM_ReadPadFile(benchmark::State& state) {
    const auto& path = PadFile();
    std::array<uint8_t, 1 << 16> chunk;
    for (auto _ : state) {
        keymill::File file;
        if (file.Open(path, keymill::FileMode::kRead) != 0) {
            state.SkipWithError("cannot open");
            break;
        }
        uint64_t sum = 0;
        std::size_t got = 0;
        while (file.Read(chunk, got) == 0 && got > 0) {
            sum += chunk[got - 1];
        }
        benchmark::DoNotOptimize(sum);
        (void)file.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_ReadPadFile)->Unit(benchmark::kMillisecond);

// The report from the buffer the PAD is in (what the wizard does).
void BM_ReportOfBuffer(benchmark::State& state) {
    const std::vector<uint8_t> pad = keymill::test::SeededBytes(1, kPadSize);
    for (auto _ : state) {
        keymill::QualityFigures f = keymill::ReportOf(pad);
        benchmark::DoNotOptimize(f.chiSquarePercent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_ReportOfBuffer)->Unit(benchmark::kMillisecond);

// Reading the file and the report in the same pass.
void BM_ReportOfFile(benchmark::State& state) {
    const auto& path = PadFile();
    for (auto _ : state) {
        keymill::QualityFigures f;
        benchmark::DoNotOptimize(keymill::ReportOfFile(path, f));
        benchmark::DoNotOptimize(f.chiSquarePercent);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPadSize));
}
BENCHMARK(BM_ReportOfFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(PadFile(), ignored);
    return 0;
}
