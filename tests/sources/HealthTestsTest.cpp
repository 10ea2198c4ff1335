#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sources/HealthTests.h"
#include "tests/support/SeededBytes.h"

namespace keymill {
namespace {

// The number of bytes taken one at a time before the tests fail; -1 when they
// never do.
int64_t FailsAfter(const std::vector<uint8_t>& bytes) {
    HealthTests tests;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!tests.Add(std::span<const uint8_t>(&bytes[i], 1))) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return -1;
}

std::vector<uint8_t> WithRun(std::size_t length) {
    std::vector<uint8_t> bytes = test::SeededBytes(3, 2000);
    std::fill(bytes.begin() + 700, bytes.begin() + 700 + static_cast<std::ptrdiff_t>(length), 0xC3);
    // The neighbours differ from the run, so it is exactly `length` long.
    bytes[699] = 0x11;
    bytes[700 + length] = 0x22;
    return bytes;
}

// `share` of every 512-byte window is the window's first byte, spread evenly;
// the other bytes run through 0..99 and never equal it.
std::vector<uint8_t> Proportion(int share) {
    std::vector<uint8_t> bytes;
    for (int window = 0; window < 4; ++window) {
        std::vector<uint8_t> w(512);
        for (int i = 0; i < 512; ++i) {
            w[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 100);
        }
        for (int k = 0; k < share; ++k) {
            w[static_cast<std::size_t>(k * 512 / share)] = 0x77;
        }
        bytes.insert(bytes.end(), w.begin(), w.end());
    }
    return bytes;
}

TEST(HealthTests, CutOffs) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t failsAfter;
    };
    const Case cases[] = {
        {"random bytes", test::SeededBytes(1, 4'000'000), -1},
        // Repetition count: 20 equal bytes pass, the 21st fails.
        {"run of 20", WithRun(20), -1},
        {"run of 21", WithRun(21), 700 + 21},
        {"all zero", std::vector<uint8_t>(100, 0), 21},
        // Adaptive proportion: 200 of 512 pass, 201 fail (counted from the window's start).
        {"200 in a window", Proportion(200), -1},
        // The 201st occurrence sits at 200 * 512 / 201 = 509 (from 0).
        {"201 in a window", Proportion(201), 510},
        // Two values in turn never repeat, but each fills half of every window.
        {"alternating",
         [] {
             std::vector<uint8_t> b(2000);
             for (std::size_t i = 0; i < b.size(); ++i) {
                 b[i] = i % 2 == 0 ? 0x55 : 0xAA;
             }
             return b;
         }(),
         2 * 200 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailsAfter(c.bytes), c.failsAfter);
    }
}

TEST(HealthTests, VerdictStaysUntilReset) {
    HealthTests tests;
    const std::vector<uint8_t> zeros(30, 0);
    EXPECT_FALSE(tests.Add(zeros));
    EXPECT_TRUE(tests.Failed());
    const std::vector<uint8_t> good = test::SeededBytes(2, 1000);
    EXPECT_FALSE(tests.Add(good));
    tests.Reset();
    EXPECT_FALSE(tests.Failed());
    EXPECT_TRUE(tests.Add(good));
    // Pieces of any size: a run across two pieces counts as one.
    tests.Reset();
    EXPECT_TRUE(tests.Add(std::vector<uint8_t>(15, 9)));
    EXPECT_FALSE(tests.Add(std::vector<uint8_t>(6, 9)));
}

}  // namespace
}  // namespace keymill
