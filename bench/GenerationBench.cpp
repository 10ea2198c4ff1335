// The generation steps that hold the dialog thread without pumping it, on
// full-size PADs: the check of an activated random-number file on leaving
// page 2 (read and assessed, raw and WAV, Variant 2), and the stop step of a
// Variant 1 generation from such a file (final assessment, PAD writing, the
// engine loading the new PAD, the passphrase file fitted). The wizard cannot
// repaint while they run; they are measured for information.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/GenerationDriver.h"
#include "app/cli/ConsoleDialog.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace keymill;

constexpr int64_t kVariant1Size = 1'097'728;
constexpr int64_t kVariant2Size = 3'293'184;

// A host folder with a PAD and its passphrase file, the program record for
// it, and the source files; made once and removed at exit.
struct Host {
    test::TempDir dir;
    fs::path root = dir.path();
    fs::path raw;
    fs::path wav;
    Program program;
    std::ostringstream sink;
    cli::ConsoleDialog dialog{sink};
    bool ok = false;

    Host() {
        const fs::path host = root / "host" / "";
        fs::create_directories(host);
        test::WriteBytes(host / "PAD", test::SeededBytes(1, kVariant2Size));
        raw = root / "random.bin";
        test::WriteBytes(raw, test::SeededBytes(2, kVariant2Size));
        wav = root / "noise.wav";
        test::WriteBytes(wav, test::LevelledWav(test::SeededBytes(7, kVariant2Size)));

        program.catalogue.Prepare(0x0409);
        program.catalogue.Fill();
        program.catalogue.Complete();
        program.host.hostFolder = host;
        program.host.archiveFolder = host / "archive" / "";
        program.host.padPath = host / "PAD";
        program.host.phrPath = host / "vel.phr";
        program.host.variant1Size = kVariant1Size;
        program.host.variant2Size = kVariant2Size;
        program.engine = std::make_unique<C_VEL_SC_ENGINE>();
        program.phrFile = std::make_unique<C_VEL_PHRFILE>();
        program.generator = std::make_unique<cCOMrecording>();
        program.recorder = std::make_unique<cBITrecorder>();
        program.scrawler = std::make_unique<cPADscrawler>();
        program.analyzer = std::make_unique<cPADanalyzer>();
        program.hash = std::make_unique<cVelHash>();
        if (program.engine->AllocateWorkingMemory() != 1 ||
            program.engine->LoadPad(program.host.padPath, program.padRecord.id) != 1) {
            return;
        }
        std::array<uint8_t, C_VEL_PHRFILE::kEntryCount> states{};
        std::array<CheckValueBytes, C_VEL_PHRFILE::kEntryCount> values{};
        states[0] = C_VEL_PHRFILE::kUsed;
        values[0] = {1, 2, 3, 4, 5, 6, 7, 8};
        const auto phr = C_VEL_PHRFILE::Compose({1, 2, 3}, program.padRecord.id, states, values);
        test::WriteBytes(program.host.phrPath, std::vector<uint8_t>(phr.begin(), phr.end()));
        program.phrFile->SetPath(program.host.phrPath);
        ok = program.phrFile->LoadForPad(program.padRecord) == 0;
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

void CheckActivatedFile(benchmark::State& state, bool wav) {
    Host& host = TheHost();
    if (!host.ok) {
        state.SkipWithError("no host folder");
        return;
    }
    GenerationDriver driver(host.program, host.dialog);
    driver.State().padSize = kVariant2Size;
    driver.State().filePath = wav ? host.wav : host.raw;
    for (auto _ : state) {
        if (driver.CheckSource(1201, gen::kActivateFile) != gen::kAccepted) {
            state.SkipWithError("file refused");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kVariant2Size);
}

void BM_CheckActivatedRawFile(benchmark::State& state) { CheckActivatedFile(state, false); }
void BM_CheckActivatedWavFile(benchmark::State& state) { CheckActivatedFile(state, true); }

void BM_StopStepVariant1(benchmark::State& state) {
    Host& host = TheHost();
    if (!host.ok) {
        state.SkipWithError("no host folder");
        return;
    }
    GenerationDriver driver(host.program, host.dialog);
    driver.State().padSize = kVariant1Size;
    driver.State().filePath = host.raw;
    for (auto _ : state) {
        state.PauseTiming();
        const bool filled = driver.CheckSource(1201, gen::kActivateFile) == gen::kAccepted;
        state.ResumeTiming();
        int32_t page = gen::kPageTransfer;
        driver.StopGeneration(page, 1101, 1201, gen::kActivateFile);
        if (!filled || page != gen::kPageFinished) {
            state.SkipWithError("generation failed");
            return;
        }
    }
}

BENCHMARK(BM_CheckActivatedRawFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckActivatedWavFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopStepVariant1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
