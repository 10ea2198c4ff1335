// Start-up on a sandbox installation: what a user waits for before the wizard
// appears (version record, settings, the engine's working memory, loading the
// PAD and its identifier, the passphrase file, the write tests), and the exit
// steps that wipe it all again.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/StartUp.h"
#include "app/cli/ConsoleDialog.h"
#include "tools/Sandbox.h"

namespace {

namespace fs = std::filesystem;

class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "keymill-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
        keymill::tools::SandboxSpec setup;
        setup.folder = folder_;
        std::string error;
        ok_ = !folder_.empty() && keymill::tools::MakeSandbox(setup, error) == 0;
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
    bool ok_ = false;
};

void BM_StartUpAndExit(benchmark::State& state) {
    Sandbox sandbox;
    if (!sandbox.ok()) {
        state.SkipWithError("no sandbox");
        return;
    }
    keymill::StartUpOptions options;
    options.programFolder = sandbox.folder();
    options.forbidCoreDumps = false;
    std::ostringstream sink;
    keymill::cli::ConsoleDialog dialog(sink);
    for (auto _ : state) {
        keymill::Program program;
        if (keymill::StartUp(program, dialog, options) != 0) {
            state.SkipWithError("start-up refused");
            break;
        }
        keymill::ExitSteps(program);
    }
}
BENCHMARK(BM_StartUpAndExit)->Unit(benchmark::kMillisecond);

void BM_WriteTest(benchmark::State& state) {
    Sandbox sandbox;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keymill::WriteTest(sandbox.folder()));
    }
}
BENCHMARK(BM_WriteTest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
