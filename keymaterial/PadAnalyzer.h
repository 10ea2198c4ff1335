#pragma once
// Statistics of candidate key material and the verdicts drawn from them.
//
// The analyzer never owns the buffers it measures. It remembers the byte
// buffer of the last Analyze or AnalyzeSamples so that WindowVariety can look
// at it later: that buffer must outlive the call to WindowVariety.

#include <array>
#include <cstdint>
#include <span>

#include "platform/Status.h"

namespace keymill {

class cPADanalyzer {
public:
    // Verdicts; 0 is good.
    static constexpr Status kNoBuffer = -1;
    static constexpr Status kBadLevel = -10;
    static constexpr Status kBadMean = -11;
    static constexpr Status kBadSpread = -12;
    static constexpr Status kBadMeanDelta = -13;
    static constexpr Status kBadMeanDeviation = -14;

    // Level ratings of AnalyzeSamples.
    static constexpr int32_t kLevelGood = 0;
    static constexpr int32_t kLevelOverdriven = 1;
    static constexpr int32_t kLevelTooWeak = -1;

    cPADanalyzer() = default;
    cPADanalyzer(const cPADanalyzer&) = delete;
    cPADanalyzer& operator=(const cPADanalyzer&) = delete;

    // Occurrences of a byte value in the last analysis; 0 outside 0..255.
    [[nodiscard]] int32_t Count(int32_t value) const noexcept;
    [[nodiscard]] int32_t MinCount() const noexcept { return minCount_; }
    [[nodiscard]] int32_t MaxCount() const noexcept { return maxCount_; }
    // The count every value would have in a perfectly flat histogram.
    [[nodiscard]] int32_t Expected() const noexcept { return expected_; }
    [[nodiscard]] double Mean() const noexcept { return mean_; }
    // log2 of twice the mean.
    [[nodiscard]] double LogMean() const noexcept { return logMean_; }
    // Mean absolute difference of neighbouring bytes (divided by n, not n - 1).
    [[nodiscard]] double MeanDelta() const noexcept { return meanDelta_; }
    // Mean absolute deviation of the 256 counts from Expected().
    [[nodiscard]] double MeanDeviation() const noexcept { return meanDeviation_; }
    // 0 good, 1 overdriven, -1 too weak; set only by AnalyzeSamples.
    [[nodiscard]] int32_t LevelFlag() const noexcept { return levelFlag_; }
    // Number of bytes (or samples) of the last analysis.
    [[nodiscard]] int32_t Length() const noexcept { return length_; }

    // Average number of distinct byte values over all overlapping 64-byte
    // windows of the remembered buffer (about 56 for random bytes). Returns -1
    // when there is no buffer or it is shorter than one window. Overwrites the
    // histogram with the counts of the last window.
    [[nodiscard]] double WindowVariety() noexcept;

    // Measures `data`. An empty span returns 0 and leaves every figure as it
    // was; more than 2^31 - 1 bytes give 6 (lengths are 32-bit), also
    // leaving the figures alone. LevelFlag is not touched.
    [[nodiscard]] Status Analyze(std::span<const uint8_t> data) noexcept;

    // Verdicts on the figures of the last analysis; each stops at its first
    // failing test.
    [[nodiscard]] Status CheckFinal() const noexcept;        // 0, -11, -12, -13, -14
    [[nodiscard]] Status CheckPreliminary() const noexcept;  // 0, -11, -12, -13
    [[nodiscard]] Status CheckRecording() const noexcept;    // 0, -10 .. -14

    // Turns 16-bit samples into bytes: rates the recording level from the
    // high bytes, writes the low bytes to bytes[0 .. samples.size() - 1] and
    // analyses them. An empty `samples` returns 0 and changes nothing; a
    // byte buffer shorter than the samples gives -1 and is left untouched.
    [[nodiscard]] Status AnalyzeSamples(std::span<const int16_t> samples,
                                        std::span<uint8_t> bytes) noexcept;

private:
    [[nodiscard]] bool CountsWithinSpread() const noexcept;
    [[nodiscard]] bool MeanDeviationWithin() const noexcept;
    // The figures from the histogram and the bytes in data_; returns 0.
    Status AnalyzeStoredBytes() noexcept;

    std::span<const uint8_t> data_;
    int32_t length_ = 0;
    int32_t expected_ = 0;
    std::array<int32_t, 256> counts_{};
    double mean_ = 0.0;
    int32_t minCount_ = 0;
    int32_t maxCount_ = 0;
    double meanDelta_ = 0.0;
    double meanDeviation_ = 0.0;
    int32_t levelFlag_ = 0;
    double logMean_ = 0.0;
};

}  // namespace keymill
