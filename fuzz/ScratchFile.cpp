/*
 * Gives each fuzz process a private folder under the system temporary folder, created on the first
 * ScratchPath call through a function-local static and removed by that static's destructor at
 * exit. WriteScratch truncates and rewrites a named file in that folder, and Fail prints a message
 * and aborts.
 */
#include "fuzz/ScratchFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace keymill::fuzz {

namespace {

std::filesystem::path MakeFolder() {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    // Tries up to 100 random names, since create_directory returns false on a clash. If every
    // attempt fails, Fail ends the process, so the function never falls off its end.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto folder = base / ("keymill-fuzz-" + std::to_string(device()));
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) {
            return folder;
        }
    }
    Fail("no scratch folder could be made");
}

// The folder goes with the process, also when libFuzzer ends it by exit().
struct Folder {
    std::filesystem::path path = MakeFolder();
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::filesystem::path ScratchPath(std::string_view name) {
    static Folder folder;
    return folder.path / std::string(name);
}

std::filesystem::path WriteScratch(std::string_view name, const uint8_t* data, std::size_t size) {
    auto path = ScratchPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // The check comes after close so that a failed final flush is caught as well.
    if (!out) {
        Fail("the scratch file could not be written");
    }
    return path;
}

void Fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace keymill::fuzz
