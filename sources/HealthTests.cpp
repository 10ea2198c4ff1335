#include "sources/HealthTests.h"

namespace keymill {

bool HealthTests::Add(std::span<const uint8_t> bytes) noexcept {
    for (uint8_t b : bytes) {
        if (failed_) {
            break;
        }
        // Repetition count: the length of the current run of one value.
        if (started_ && b == last_) {
            failed_ = ++repeats_ >= kRepetitionCutoff;
        } else {
            last_ = b;
            repeats_ = 1;
            started_ = true;
        }
        // Adaptive proportion: how often the window's first byte recurs in it.
        if (windowSeen_ == 0) {
            windowValue_ = b;
            windowCount_ = 1;
        } else if (b == windowValue_) {
            failed_ = failed_ || ++windowCount_ >= kProportionCutoff;
        }
        windowSeen_ = windowSeen_ + 1 == kWindow ? 0 : windowSeen_ + 1;
    }
    return !failed_;
}

}  // namespace keymill
