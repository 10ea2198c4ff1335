/*
 * Pins the generator's seeding, its stepping and the byte, fraction and range values derived from
 * its state to fixed numbers, so that the stream from a given seed stays the same.
 */
#include <gtest/gtest.h>

#include "keymaterial/ProgramRandom.h"

namespace keymill {
namespace {

TEST(ProgramRandom, SeedIsTheSinglePrecisionBitPattern) {
    EXPECT_EQ(ProgramRandom(3.0f).State(), 0x40400000u);
    EXPECT_EQ(ProgramRandom(1.0f).State(), 0x3F800000u);
    EXPECT_EQ(ProgramRandom(0.0f).State(), 0u);
}

TEST(ProgramRandom, StreamFromSeedThree) {
    // The fixed stream that the scrawler mixes in starts with these states.
    ProgramRandom r(3.0f);
    const uint32_t states[] = {0x41400001u, 0x4E488406u, 0x3BADAC1Fu, 0x101C589Cu};
    const uint8_t bytes[] = {65, 78, 59, 16};
    for (int i = 0; i < 4; ++i) {
        // Byte() on a copy matches the high byte of the following state (65 = 0x41 from
        // 0x41400001), while Step() on r returns that state itself.
        ProgramRandom copy = r;
        EXPECT_EQ(copy.Byte(), bytes[i]);
        EXPECT_EQ(r.Step(), states[i]);
    }
}

TEST(ProgramRandom, NextAndBetweenUseTheShiftedState) {
    ProgramRandom r;
    r.SetState(0xFFFFFFFFu);
    // 0xFFFFFFFF * 134775813 + 1 = 0xF7F76BFC (mod 2^32)
    ProgramRandom copy = r;
    uint32_t next = copy.Step();
    EXPECT_DOUBLE_EQ(r.Next(), static_cast<double>(next >> 1) / 2147483648.0);
    ProgramRandom a(5.5f), b(5.5f);
    double v = a.Next();
    // Between(10, 19) spans 10 values, so it equals 10 + floor(v × 10), where v is the first
    // Next() of the same seed.
    EXPECT_EQ(b.Between(10, 19), 10 + static_cast<int32_t>(v * 10.0));
    for (int i = 0; i < 1000; ++i) {
        int32_t x = a.Between(-3, 3);
        EXPECT_GE(x, -3);
        EXPECT_LE(x, 3);
    }
}

}  // namespace
}  // namespace keymill
