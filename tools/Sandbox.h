#pragma once
// A Tessarin-like installation made by code, for trying Keymill and for tests:
// the host program "vel.exe" (a small PE file with the host's version record),
// its settings file "vel.ini" (UTF-16LE), a seeded PAD and a passphrase file
// "vel.phr" that belongs to it, all in one folder that serves as program and
// host folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/VelPhrFile.h"
#include "platform/Status.h"

namespace keymill::tools {

// A full PAD.
inline constexpr std::size_t kSandboxPadSize = 3293184;

struct SandboxSpec {
    std::filesystem::path folder;
    // Version of the host program: 2.4 (edition 2) or 2.3 (edition 1).
    uint16_t major = 2;
    uint16_t minor = 4;
    // The PAD's bytes come from this seed (the same generator the tests'
    // fixtures use, so seed N gives the same PAD there and here).
    uint64_t seed = 1;
    // "Language=" in the settings file; -1 follows the system.
    int32_t language = -1;
    int32_t phraseMinLen = 6;
    // The passphrase whose check value fills entry B of vel.phr.
    std::string passphrase = "Tessarin sandbox";
    // The pauses while vel.phr is written (tests that make many shorten them).
    PhrSeedTiming phrSeedTiming;
};

// The seeded PAD bytes (mt19937_64, eight bytes per word, low byte first).
[[nodiscard]] std::vector<uint8_t> SandboxPadBytes(uint64_t seed, std::size_t size);

// The settings file: a byte-order mark, then CR LF lines of UTF-16LE text with
// the settings above a "[Favorites]" header.
[[nodiscard]] std::vector<uint8_t> SandboxIniBytes(int32_t language, int32_t phraseMinLen);

// Writes a passphrase file for the PAD at `padPath` with one used entry (B),
// the check value of `passphrase`. 0, or a status with `error` saying why.
[[nodiscard]] Status WritePhrFileFor(const std::filesystem::path& padPath,
                                     const std::filesystem::path& phrPath,
                                     std::string_view passphrase, std::string& error,
                                     const PhrSeedTiming& seedTiming = {});

// Lays out the installation (the folder is created when missing; files in it
// are replaced). 0, or a status with `error` saying which step failed.
[[nodiscard]] Status MakeSandbox(const SandboxSpec& setup, std::string& error);

// Where a Tessarin installed into a Wine prefix keeps its parts.
struct WineSandboxPlaces {
    std::filesystem::path programFolder;  // drive_c/<program files>/Tessarin: vel.exe
    std::filesystem::path hostFolder;     // drive_c/users/<user>/AppData/Roaming/Tessarin: the data
};

// The installation as Tessarin's Windows installer lays it out in the Wine
// prefix `prefix` for `user`: vel.exe in `programFiles` ("Program Files (x86)"
// or "Program Files"), vel.ini, PAD and vel.phr in the user's roaming
// application data (`setup.folder` is not used). 0, or a status with `error`.
[[nodiscard]] Status MakeWineSandbox(const SandboxSpec& setup, const std::filesystem::path& prefix,
                                     std::string_view user, std::string_view programFiles,
                                     WineSandboxPlaces& places, std::string& error);

}  // namespace keymill::tools
