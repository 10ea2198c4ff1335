/*
 * Measures byte buffers for key-material verdicts. Analyze, or AnalyzeSamples after it turns
 * 16-bit samples into bytes, stores the span and its length, and AnalyzeStoredBytes then fills the
 * histogram and every derived figure. The Check methods only compare those stored figures against
 * fixed ranges, so an analysis must come first. CheckRecording also reads the level flag, which
 * only AnalyzeSamples sets. WindowVariety rereads the stored span and overwrites the histogram, so
 * Count, MinCount and MaxCount no longer agree after it.
 */
#include "keymaterial/PadAnalyzer.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace keymill {

namespace {

// Lengths and counts are stored as int32_t, so longer input is refused.
constexpr std::size_t kMaxLength = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
constexpr std::size_t kWindow = 64;

// Inclusive range test; every threshold of the verdicts includes its end points.
constexpr bool Within(double value, double low, double high) {
    return value >= low && value <= high;
}

}  // namespace

int32_t cPADanalyzer::Count(int32_t value) const noexcept {
    if (value < 0 || value > 255) {
        return 0;
    }
    return counts_[static_cast<std::size_t>(value)];
}

Status cPADanalyzer::Analyze(std::span<const uint8_t> data) noexcept {
    if (data.empty()) {
        return err::kOk;
    }
    // Refused before data_ is touched, so a failure keeps the previous figures.
    if (data.size() > kMaxLength) {
        return err::kOverflow;
    }
    data_ = data;
    length_ = static_cast<int32_t>(data.size());
    return AnalyzeStoredBytes();
}

Status cPADanalyzer::AnalyzeStoredBytes() noexcept {
    const uint8_t* bytes = data_.data();
    const std::size_t n = data_.size();
    if (bytes == nullptr || n == 0) {
        return kNoBuffer;
    }

    // Four interleaved histograms keep repeated values from stalling on the
    // same counter; they are merged afterwards.
    uint32_t partial[4][256] = {};
    std::size_t i = 0;
    // With n = 10 this loop covers bytes 0..7 and the tail loop takes bytes 8 and 9.
    for (; i + 4 <= n; i += 4) {
        ++partial[0][bytes[i]];
        ++partial[1][bytes[i + 1]];
        ++partial[2][bytes[i + 2]];
        ++partial[3][bytes[i + 3]];
    }
    for (; i < n; ++i) {
        ++partial[0][bytes[i]];
    }

    // Integer sums stay exact (n < 2^31, so every sum is below 2^53) and
    // equal the floating-point sums of the same integers.
    uint64_t sum = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        const uint32_t c = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
        counts_[v] = static_cast<int32_t>(c);
        sum += static_cast<uint64_t>(c) * v;
    }

    const double dn = static_cast<double>(n);
    const double dsum = static_cast<double>(sum);
    // Zero when every byte is 0, and log2(0) gives negative infinity.
    logMean_ = std::log2(2.0 * dsum / dn);
    mean_ = dsum / dn;

    int32_t maxCount = 0;
    for (int32_t c : counts_) {
        if (c > maxCount) {
            maxCount = c;
        }
    }
    // Starting from the maximum lets the loop find the true minimum; a value that never occurs
    // makes it 0.
    int32_t minCount = maxCount;
    for (int32_t c : counts_) {
        if (c < minCount) {
            minCount = c;
        }
    }
    maxCount_ = maxCount;
    minCount_ = minCount;

    // n / 256 rounded to nearest, ties to even (the default rounding mode).
    expected_ = static_cast<int32_t>(std::nearbyint(dn / 256.0));

    // Example: n = 640 gives 2.5 and rounds to 2, while n = 1000 gives 3.90625 and rounds to 4.
    uint64_t deviation = 0;
    for (int32_t c : counts_) {
        const int64_t d = static_cast<int64_t>(c) - expected_;
        deviation += static_cast<uint64_t>(d < 0 ? -d : d);
    }
    meanDeviation_ = static_cast<double>(deviation) / 256.0;

    uint64_t delta = 0;
    // There are n - 1 neighbour pairs, but the sum is divided by n. Bytes 10 then 250 add 240.
    for (std::size_t k = 1; k < n; ++k) {
        const int d = static_cast<int>(bytes[k]) - static_cast<int>(bytes[k - 1]);
        delta += static_cast<uint32_t>(d < 0 ? -d : d);
    }
    meanDelta_ = static_cast<double>(delta) / dn;
    return err::kOk;
}

// Example: n = 2,560,000 gives expected 10000 and allows max - min up to 20 * 100 = 2000.
bool cPADanalyzer::CountsWithinSpread() const noexcept {
    return static_cast<double>(maxCount_ - minCount_) <=
           20.0 * std::sqrt(static_cast<double>(expected_));
}

bool cPADanalyzer::MeanDeviationWithin() const noexcept {
    // With expected 10000, the mean deviation may reach 200.
    return meanDeviation_ <= 2.0 * std::sqrt(static_cast<double>(expected_));
}

Status cPADanalyzer::CheckFinal() const noexcept {
    // For uniform bytes the mean is 127.5 and the mean neighbour difference is 65535/768, about
    // 85.33. The ranges here are centred near those values.
    if (!Within(mean_, 126.0, 129.0)) {
        return kBadMean;
    }
    if (!CountsWithinSpread()) {
        return kBadSpread;
    }
    if (!Within(meanDelta_, 80.5, 90.5)) {
        return kBadMeanDelta;
    }
    if (!MeanDeviationWithin()) {
        return kBadMeanDeviation;
    }
    return err::kOk;
}

// Looser than CheckFinal, and it skips the mean-deviation test. With expected 100, every count
// must lie in 50..400.
Status cPADanalyzer::CheckPreliminary() const noexcept {
    if (!Within(mean_, 104.0, 150.0)) {
        return kBadMean;
    }
    const double e = static_cast<double>(expected_);
    if (!(static_cast<double>(minCount_) >= e / 2.0 && static_cast<double>(maxCount_) <= 4.0 * e)) {
        return kBadSpread;
    }
    if (!Within(meanDelta_, 80.5, 90.5)) {
        return kBadMeanDelta;
    }
    return err::kOk;
}

Status cPADanalyzer::CheckRecording() const noexcept {
    // After a plain Analyze this is whatever AnalyzeSamples last left, or 0 if it never ran.
    if (levelFlag_ != kLevelGood) {
        return kBadLevel;
    }
    if (!Within(mean_, 123.0, 131.0)) {
        return kBadMean;
    }
    if (!CountsWithinSpread()) {
        return kBadSpread;
    }
    if (!Within(meanDelta_, 80.0, 90.0)) {
        return kBadMeanDelta;
    }
    if (!MeanDeviationWithin()) {
        return kBadMeanDeviation;
    }
    return err::kOk;
}

Status cPADanalyzer::AnalyzeSamples(std::span<const int16_t> samples,
                                    std::span<uint8_t> bytes) noexcept {
    if (samples.empty()) {
        return err::kOk;
    }
    if (samples.size() > kMaxLength) {
        return err::kOverflow;
    }
    const std::size_t n = samples.size();
    // Checked before any write, so a short buffer is left untouched.
    if (bytes.data() == nullptr || bytes.size() < n) {
        return kNoBuffer;
    }

    // The high bytes rate the level: a recording that reaches far towards
    // full scale is overdriven; one whose small amplitudes (high byte 0..25
    // for positive, 230..255 for negative samples) are not all well populated
    // is too weak.
    uint32_t high[256] = {};
    for (std::size_t i = 0; i < n; ++i) {
        // The uint16_t cast makes the shift give the two's-complement high byte: -1 gives 255 and
        // 300 gives 1.
        ++high[static_cast<uint16_t>(samples[i]) >> 8];
    }
    int loudValues = 0;
    // High bytes 105..127 hold positive samples from 26880 up, and 128..150 hold negative samples
    // from -32768 to -26881. More than four of these values occurring means overdriven.
    for (std::size_t v = 105; v <= 150; ++v) {
        if (high[v] != 0) {
            ++loudValues;
        }
    }
    int32_t level = kLevelGood;
    if (loudValues > 4) {
        level = kLevelOverdriven;
    } else {
        bool weak = false;
        // Any of these high bytes seen fewer than 200 times rates the level as weak. The loops
        // stop at the first such value.
        for (std::size_t v = 0; v <= 25 && !weak; ++v) {
            weak = high[v] < 200;
        }
        for (std::size_t v = 230; v <= 255 && !weak; ++v) {
            weak = high[v] < 200;
        }
        if (weak) {
            level = kLevelTooWeak;
        }
    }
    levelFlag_ = level;

    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) & 0xFFu);
    }
    // data_ now refers to the caller's byte buffer, so that buffer must outlive any later
    // WindowVariety call.
    data_ = bytes.first(n);
    length_ = static_cast<int32_t>(n);
    return AnalyzeStoredBytes();
}

double cPADanalyzer::WindowVariety() noexcept {
    const uint8_t* bytes = data_.data();
    const std::size_t n = data_.size();
    if (bytes == nullptr || n < kWindow) {
        return -1.0;
    }
    // Slides one window along instead of recounting 64 bytes per position;
    // the distinct counts and the final histogram are the same.
    counts_.fill(0);
    int32_t distinct = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        // The post-increment test counts a value only on its first occurrence in the window.
        if (counts_[bytes[i]]++ == 0) {
            ++distinct;
        }
    }
    uint64_t total = static_cast<uint64_t>(distinct);
    for (std::size_t s = 1; s + kWindow <= n; ++s) {
        // The leaving byte is dropped before the entering one is added, so an equal pair leaves
        // `distinct` unchanged.
        if (--counts_[bytes[s - 1]] == 0) {
            --distinct;
        }
        if (counts_[bytes[s + kWindow - 1]]++ == 0) {
            ++distinct;
        }
        total += static_cast<uint64_t>(distinct);
    }
    // n - 64 + 1 windows: n = 64 gives 1 and n = 100 gives 37.
    return static_cast<double>(total) / static_cast<double>(n - kWindow + 1);
}

}  // namespace keymill
