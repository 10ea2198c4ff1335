// Reading the host's settings file and version record at start-up: a typical
// settings file, one at the size limit, and a version record.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/FileVersionInfo.h"
#include "host/TextEncoding.h"
#include "host/VelIniFile.h"
#include "tests/support/TempDir.h"
#include "tools/pe/PeWriter.h"

namespace {

namespace fs = std::filesystem;

// All settings, then `favorites` favourite folders, in UTF-16LE with mark.
std::vector<uint8_t> SettingsFile(int favorites) {
    // The text is built as UTF-8 and converted at the end. After the header line comes one
    // key=default line for every index from 0 to kVelIniKeyCount-1, so the file holds every known
    // key.
    std::string text = "; Tessarin\r\n";
    for (int i = 0; i < keymill::kVelIniKeyCount; ++i) {
        auto key = static_cast<keymill::VelIniKey>(i);
        text += std::string(keymill::VelIniKeyName(key)) + "=" +
                std::to_string(keymill::VelIniKeyDefault(key)) + "\r\n";
    }
    // Each favourite is its own line under the [Favorites] section, told apart only by its
    // trailing number. The non-ASCII letters exercise the UTF-16 conversion.
    text += "LinkLabel=Tessarin f\xC3\xBCr mich\r\n[Favorites]\r\n";
    for (int i = 0; i < favorites; ++i) {
        text += "C:\\Users\\J\xC3\xBCrgen\\Dokumente\\Ordner " + std::to_string(i) + "\r\n";
    }
    // The two-byte mark goes first and the converted text follows it, so the returned size counts
    // the mark as well.
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    std::vector<uint8_t> wide = keymill::Utf8ToUtf16Le(text);
    bytes.insert(bytes.end(), wide.begin(), wide.end());
    return bytes;
}

// Writing the file, connecting the reader and pointing it at the file all happen once, before the
// timed loop. Each iteration reloads the same file into the same data object, so only Load is
// timed. A nonzero return ends the run with an error.
void LoadSettings(benchmark::State& state, int favorites) {
    keymill::test::TempDir folder;
    const fs::path path = folder.path() / "vel.ini";
    std::vector<uint8_t> bytes = SettingsFile(favorites);
    keymill::test::WriteBytes(path, bytes);
    keymill::C_VEL_INI_DATA data;
    data.Initialize("Tessarin", 0, -1, 6, 64, 0);
    keymill::C_VEL_INIFILE reader;
    reader.Connect(&data);
    reader.SetFile(path, keymill::C_VEL_INIFILE::kModeDetect);
    for (auto _ : state) {
        if (reader.Load() != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(data.Language());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

// Twenty favourites stand for a typical settings file. The larger case below uses 110000
// favourites to come near the size limit.
void BM_LoadTypicalSettings(benchmark::State& state) { LoadSettings(state, 20); }
BENCHMARK(BM_LoadTypicalSettings)->Unit(benchmark::kMicrosecond);

// Close to the 10 MiB limit.
void BM_LoadLargestSettings(benchmark::State& state) { LoadSettings(state, 110000); }
BENCHMARK(BM_LoadLargestSettings)->Unit(benchmark::kMillisecond);

// The image is built in memory once, so no file access is timed. The same resource object is
// reused in every iteration.
void BM_ParseVersionResource(benchmark::State& state) {
    const std::vector<uint8_t> image =
        keymill::pe::ImageWithVersion(keymill::pe::HostRecord(2, 4, 0x0407));
    keymill::VersionResource resource;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keymill::ReadVersionResource(image, resource));
    }
}
BENCHMARK(BM_ParseVersionResource)->Unit(benchmark::kMicrosecond);

// Unlike the in-memory parse above, this goes through a file in a temporary folder. The file name
// is set once, and each iteration calls the loader on that file.
void BM_LoadHostVersionRecord(benchmark::State& state) {
    keymill::test::TempDir folder;
    const fs::path path = folder.path() / "vel.exe";
    keymill::test::WriteBytes(path,
                              keymill::pe::ImageWithVersion(keymill::pe::HostRecord(2, 4, 0x0407)));
    keymill::C_FILE_VERSION_INFO info;
    info.SetFileName(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(info.LoadWithGermanRetry());
    }
}
BENCHMARK(BM_LoadHostVersionRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
