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

namespace {

namespace fs = std::filesystem;
using namespace keymill;

constexpr int64_t kVariant1Size = 1'097'728;
constexpr int64_t kVariant2Size = 3'293'184;

std::vector<uint8_t> RandomBytes(std::size_t n, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(gen() >> 56);
    }
    return bytes;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A well-levelled WAV recording (PCM, mono, 22050 Hz, 16 bit) with one second
// of lead-in and `count` samples.
std::vector<uint8_t> Wav(std::size_t count) {
    const std::vector<uint8_t> low = RandomBytes(count, 7);
    const std::size_t dataSize = 44100 + 2 * count;
    std::vector<uint8_t> f(44 + dataSize, 0x7F);
    auto put = [&f](std::size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            f[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    auto id = [&f](std::size_t at, const char* s) {
        for (std::size_t i = 0; i < 4; ++i) {
            f[at + i] = static_cast<uint8_t>(s[i]);
        }
    };
    id(0, "RIFF");
    put(4, static_cast<uint32_t>(36 + dataSize), 4);
    id(8, "WAVE");
    id(12, "fmt ");
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, 22050, 4);
    put(28, 44100, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    id(36, "data");
    put(40, static_cast<uint32_t>(dataSize), 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = i % 52;
        f[44 + 44100 + 2 * i] = low[i];
        f[44 + 44100 + 2 * i + 1] = static_cast<uint8_t>(k < 26 ? k : 230 + (k - 26));
    }
    return f;
}

// A host folder with a PAD and its passphrase file, the program record for
// it, and the source files; made once and removed at exit.
struct Host {
    fs::path root;
    fs::path raw;
    fs::path wav;
    Program program;
    std::ostringstream sink;
    cli::ConsoleDialog dialog{sink};
    bool ok = false;

    Host() {
        std::string pattern = (fs::temp_directory_path() / "keymill-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        root = pattern;
        const fs::path host = root / "host" / "";
        fs::create_directories(host);
        Write(host / "PAD", RandomBytes(kVariant2Size, 1));
        raw = root / "random.bin";
        Write(raw, RandomBytes(kVariant2Size, 2));
        wav = root / "noise.wav";
        Write(wav, Wav(kVariant2Size));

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
        Write(program.host.phrPath, std::vector<uint8_t>(phr.begin(), phr.end()));
        program.phrFile->SetPath(program.host.phrPath);
        ok = program.phrFile->LoadForPad(program.padRecord) == 0;
    }
    ~Host() {
        std::error_code ec;
        fs::remove_all(root, ec);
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
