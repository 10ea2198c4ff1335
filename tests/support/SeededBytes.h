#pragma once
// Reproducible byte fixtures: the same seed always gives the same bytes.

#include <cstdint>
#include <random>
#include <vector>

namespace keymill::test {

inline std::vector<uint8_t> SeededBytes(uint64_t seed, std::size_t n) {
    std::mt19937_64 gen(seed);
    std::vector<uint8_t> bytes(n);
    std::size_t i = 0;
    while (i < n) {
        uint64_t word = gen();
        for (int k = 0; k < 8 && i < n; ++k, ++i) {
            bytes[i] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
    return bytes;
}

}  // namespace keymill::test
