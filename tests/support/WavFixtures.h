#pragma once
// WAV recordings made by code for the tests (and the benchmarks): the
// canonical header laid out byte by byte, independent of the reader, and
// sample data with chosen low and high bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace keymill::test {

// A canonical WAV file (PCM, mono, 22050 Hz, 16 bit) around `data`.
inline std::vector<uint8_t> CanonicalWav(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(44 + data.size());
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
    put(4, static_cast<uint32_t>(36 + data.size()), 4);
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
    put(40, static_cast<uint32_t>(data.size()), 4);
    std::copy(data.begin(), data.end(), f.begin() + 44);
    return f;
}

// High bytes that populate the quiet values on both sides evenly: a well-levelled recording.
inline uint8_t Levelled(std::size_t i) {
    const std::size_t k = i % 52;
    return static_cast<uint8_t>(k < 26 ? k : 230 + (k - 26));
}

// One second of lead-in, then one sample per byte of `low` (its low byte)
// with the high byte `high` gives.
inline std::vector<uint8_t> SampleData(const std::vector<uint8_t>& low,
                                       const std::function<uint8_t(std::size_t)>& high) {
    std::vector<uint8_t> data(44100 + 2 * low.size(), 0x7F);
    for (std::size_t i = 0; i < low.size(); ++i) {
        data[44100 + 2 * i] = low[i];
        data[44100 + 2 * i + 1] = high(i);
    }
    return data;
}

// A well-levelled recording whose samples' low bytes are `low`.
inline std::vector<uint8_t> LevelledWav(const std::vector<uint8_t>& low) {
    return CanonicalWav(SampleData(low, Levelled));
}

}  // namespace keymill::test
