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
#include "tests/support/TempDir.h"
#include "tools/Sandbox.h"

namespace {

namespace fs = std::filesystem;

class Sandbox {
public:
    Sandbox() {
        keymill::tools::SandboxSpec setup;
        setup.folder = dir_.path();
        std::string error;
        ok_ = keymill::tools::MakeSandbox(setup, error) == 0;
    }
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const fs::path& folder() const { return dir_.path(); }

private:
    keymill::test::TempDir dir_;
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
