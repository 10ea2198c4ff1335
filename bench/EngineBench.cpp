// The PAD engine: loading a full PAD (one read and the identifier) should stay
// under 25 ms, the check value of a 64-character passphrase under 2 ms.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/PassphraseInstall.h"
#include "keymaterial/VelScEngine.h"

namespace {

using keymill::C_VEL_SC_ENGINE;

// A seeded PAD file in the temporary folder, removed at the end of the run.
class PadFile {
public:
    PadFile()
        : path_(std::filesystem::temp_directory_path() /
                ("keymill-bench-pad-" + std::to_string(::getpid()))) {
        std::mt19937_64 gen(1);
        std::vector<char> bytes(C_VEL_SC_ENGINE::kPadSize);
        for (char& b : bytes) {
            b = static_cast<char>(gen());
        }
        std::ofstream(path_, std::ios::binary).write(bytes.data(),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    ~PadFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    PadFile(const PadFile&) = delete;
    PadFile& operator=(const PadFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_LoadPad(benchmark::State& state) {
    PadFile pad;
    C_VEL_SC_ENGINE engine;
    if (engine.AllocateWorkingMemory() != 1) {
        state.SkipWithError("no working memory");
        return;
    }
    keymill::PadId id{};
    for (auto _ : state) {
        if (engine.LoadPad(pad.path(), id) != 1) {
            state.SkipWithError("the PAD did not load");
            break;
        }
        benchmark::DoNotOptimize(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(C_VEL_SC_ENGINE::kPadSize));
}
BENCHMARK(BM_LoadPad)->Unit(benchmark::kMillisecond);

// The passphrase block and the check value, as the installation's task computes them.
void BM_CheckValue64(benchmark::State& state) {
    PadFile pad;
    C_VEL_SC_ENGINE engine;
    keymill::PadId id{};
    if (engine.AllocateWorkingMemory() != 1 || engine.LoadPad(pad.path(), id) != 1) {
        state.SkipWithError("the PAD did not load");
        return;
    }
    keymill::FirstPassphrase passphrase;
    if (passphrase.Set(std::string(64, 'p')) != 0) {
        state.SkipWithError("no memory for the passphrase");
        return;
    }
    keymill::CheckValueBytes value{};
    for (auto _ : state) {
        if (keymill::HandPassphraseToEngine(engine, passphrase) != 0 ||
            engine.CheckValue(value) != 1) {
            state.SkipWithError("no check value");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CheckValue64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
