/*
 * Seeds the generator from a float's bit pattern, optionally the local time of day, and maps
 * Next's [0, 1) values onto inclusive integer ranges.
 */
#include "keymaterial/ProgramRandom.h"

#include <bit>
#include <cmath>

#include "platform/Clock.h"

namespace keymill {

void ProgramRandom::Seed(float seed) { state_ = std::bit_cast<uint32_t>(seed); }

void ProgramRandom::SeedFromTimeOfDay() {
    Seed(static_cast<float>(SecondsSinceMidnight(LocalTimeNow())));
}

int32_t ProgramRandom::Between(int32_t a, int32_t b) noexcept {
    // Computed in double so that b - a + 1 cannot overflow 32 bits; a = 1, b = 6 gives 6.
    double span = static_cast<double>(b) - static_cast<double>(a) + 1.0;
    // Next() * 6 = 3.9 floors to 3, giving 4; since Next() < 1, the floor never exceeds span - 1,
    // so the result stays at most b.
    return static_cast<int32_t>(static_cast<double>(a) + std::floor(Next() * span));
}

}  // namespace keymill
