#pragma once
// Continuous health tests on the raw bytes of a random source while they
// arrive: the repetition count test and the adaptive proportion test of
// SP 800-90B, so that a stuck or flat-lined source ends the transfer within
// seconds instead of failing the assessment minutes later.
//
// Entropy assumption: at least 2 bits of min-entropy per raw byte. A working
// generator gives close to 8, and so do the least significant bits of a noisy
// sound input; 2 is the floor below which we call a source broken. With the
// false-alarm probability per test set to alpha = 2^-40:
//  - repetition count: cut-off 1 + ceil(40 / 2) = 21, so 21 equal bytes in a
//    row fail (a healthy source repeats a byte 20 times with probability
//    at most 2^(-2 * 20) = 2^-40);
//  - adaptive proportion, window 512 (non-binary data): the first byte of a
//    window may occur at most 200 times in it; 201 or more fail, since
//    P(Binomial(512, 1/4) >= 201) = 8.9e-13 <= 2^-40 = 9.1e-13.
// The two tests keep their verdict once failed until Reset.

#include <cstdint>
#include <span>

namespace keymill {

class HealthTests {
  public:
    static constexpr int32_t kRepetitionCutoff = 21;
    static constexpr int32_t kWindow = 512;
    static constexpr int32_t kProportionCutoff = 201;

    void Reset() noexcept { *this = HealthTests{}; }
    // Tests the next raw bytes; false once either test has failed.
    bool Add(std::span<const uint8_t> bytes) noexcept;
    [[nodiscard]] bool Failed() const noexcept { return failed_; }

  private:
    bool failed_ = false;
    bool started_ = false;
    uint8_t last_ = 0;
    int32_t repeats_ = 0;
    uint8_t windowValue_ = 0;
    int32_t windowSeen_ = 0;
    int32_t windowCount_ = 0;
};

}  // namespace keymill
