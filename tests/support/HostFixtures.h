#pragma once
// Fixtures for a Tessarin host folder, made by code: seeded PAD files and
// passphrase files ("vel.phr") in either storage format. They depend on no
// production code, so a test that compares the program's output against them
// compares two independent readings of the format.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace keymill::test {

inline constexpr std::size_t kFullPadSize = 3293184;
inline constexpr std::size_t kPhrFileSize = 84;

// Reproducible PAD bytes (see SeededBytes) and the file holding them.
[[nodiscard]] std::vector<uint8_t> SeededPad(uint64_t seed, std::size_t size = kFullPadSize);
void WriteSeededPad(const std::filesystem::path& path, uint64_t seed,
                    std::size_t size = kFullPadSize);

struct PhrEntry {
    bool used = false;
    std::array<uint8_t, 8> value{};
};

struct PhrContent {
    uint8_t format = 1;                              // 0 plain, 1 scrambled
    std::array<uint8_t, 3> seed{0x11, 0x5A, 0xC3};  // header bytes 1..3, written as given
    std::array<uint8_t, 8> padId{};
    std::array<PhrEntry, 8> entries{};               // A..H
};

// The 84 bytes of a passphrase file. Format 1 scrambles the values of used
// entries with the stream seeded from bytes 0..3; a free entry's value bytes
// are zero in either format. Any other format byte is written as given, plain.
[[nodiscard]] std::vector<uint8_t> PhrFileBytes(const PhrContent& content);
void WritePhrFile(const std::filesystem::path& path, const PhrContent& content);

// Reads the 84 bytes back the same independent way (format 1 unscrambled).
[[nodiscard]] PhrContent ParsePhrFileBytes(const std::vector<uint8_t>& bytes);

}  // namespace keymill::test
