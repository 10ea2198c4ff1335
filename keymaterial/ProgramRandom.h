#pragma once
// The program's deterministic pseudo-random generator. It feeds the fixed
// mixing stream, seed bytes, passphrase wiping and file scrambling; no PAD byte
// ever comes from it alone.

#include <cstdint>

namespace keymill {

class ProgramRandom {
public:
    static constexpr uint32_t kMultiplier = 134775813u;

    ProgramRandom() = default;
    explicit ProgramRandom(float seed) { Seed(seed); }

    // The state becomes the IEEE-754 single-precision bit pattern of the seed.
    void Seed(float seed);
    // Seeds with the seconds since local midnight (millisecond resolution).
    void SeedFromTimeOfDay();

    // One step of the generator; returns the new state.
    uint32_t Step() noexcept {
        state_ = state_ * kMultiplier + 1u;
        return state_;
    }
    // A value in [0, 1): the new state shifted right by one, over 2^31.
    double Next() noexcept { return static_cast<double>(Step() >> 1) / 2147483648.0; }
    // An integer in [a, b] for a <= b.
    int32_t Between(int32_t a, int32_t b) noexcept;
    // The top eight bits of the new state.
    uint8_t Byte() noexcept { return static_cast<uint8_t>(Step() >> 24); }

    [[nodiscard]] uint32_t State() const noexcept { return state_; }
    void SetState(uint32_t state) noexcept { state_ = state; }

private:
    uint32_t state_ = 0;
};

}  // namespace keymill
