/*
 * Builds and parses the 84 bytes of a passphrase file without production code. The layout is a
 * format byte, three seed bytes, eight pad-id bytes, then eight 9-byte entries, each a marker byte
 * followed by eight value bytes. For format 1, ApplyStream XORs the value bytes of used entries on
 * write and again on parse. Applying the same XOR twice restores the bytes, and ApplyStream never
 * touches a marker byte, so both directions find the same used entries.
 */
#include "tests/support/HostFixtures.h"

#include <bit>
#include <stdexcept>

#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::test {

namespace {

// XORs the stream over offsets 12..83 into the value bytes of the used entries.
void ApplyStream(std::vector<uint8_t>& b, const std::array<bool, 8>& used) {
    uint32_t header = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                      (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    // The stream is seeded with the bit pattern of the first four bytes, read little-endian and
    // converted to float.
    uint32_t state = std::bit_cast<uint32_t>(static_cast<float>(header));
    for (std::size_t offset = 12; offset < kPhrFileSize; ++offset) {
        // The state advances at every offset, including marker bytes and free entries, so the mask
        // an entry gets depends only on its position.
        state = state * 0x08088405u + 1u;
        // Offset 12 is entry 0's marker and 13 to 20 are its values. Offset 30 gives (30 - 12) / 9
        // = 2 with remainder 0, which is entry 2's marker.
        std::size_t entry = (offset - 12) / 9;
        bool stateByte = (offset - 12) % 9 == 0;
        if (!stateByte && used[entry]) {
            b[offset] = static_cast<uint8_t>(b[offset] ^ (state >> 24));
        }
    }
}

}  // namespace

std::vector<uint8_t> SeededPad(uint64_t seed, std::size_t size) { return SeededBytes(seed, size); }

void WriteSeededPad(const std::filesystem::path& path, uint64_t seed, std::size_t size) {
    WriteBytes(path, SeededPad(seed, size));
}

std::vector<uint8_t> PhrFileBytes(const PhrContent& c) {
    std::vector<uint8_t> b(kPhrFileSize, 0);
    b[0] = c.format;
    for (std::size_t i = 0; i < 3; ++i) {
        b[1 + i] = c.seed[i];
    }
    for (std::size_t i = 0; i < 8; ++i) {
        b[4 + i] = c.padId[i];
    }
    std::array<bool, 8> used{};
    for (std::size_t e = 0; e < 8; ++e) {
        used[e] = c.entries[e].used;
        // A free entry's value loop never runs, so its bytes stay zero.
        b[12 + 9 * e] = used[e] ? 255 : 0;
        for (std::size_t i = 0; i < 8 && used[e]; ++i) {
            b[13 + 9 * e + i] = c.entries[e].value[i];
        }
    }
    if (c.format == 1) {
        ApplyStream(b, used);
    }
    return b;
}

void WritePhrFile(const std::filesystem::path& path, const PhrContent& content) {
    WriteBytes(path, PhrFileBytes(content));
}

PhrContent ParsePhrFileBytes(const std::vector<uint8_t>& bytes) {
    // Any other size throws instead of parsing.
    if (bytes.size() != kPhrFileSize) {
        throw std::runtime_error("a passphrase file has 84 bytes");
    }
    std::vector<uint8_t> b = bytes;
    PhrContent c;
    c.format = b[0];
    for (std::size_t i = 0; i < 3; ++i) {
        c.seed[i] = b[1 + i];
    }
    for (std::size_t i = 0; i < 8; ++i) {
        c.padId[i] = b[4 + i];
    }
    std::array<bool, 8> used{};
    for (std::size_t e = 0; e < 8; ++e) {
        // Only a marker of exactly 255 counts as used. The value bytes of any other entry are read
        // raw, without the stream.
        used[e] = b[12 + 9 * e] == 255;
    }
    if (c.format == 1) {
        ApplyStream(b, used);
    }
    for (std::size_t e = 0; e < 8; ++e) {
        c.entries[e].used = used[e];
        for (std::size_t i = 0; i < 8; ++i) {
            c.entries[e].value[i] = b[13 + 9 * e + i];
        }
    }
    return c;
}

}  // namespace keymill::test
