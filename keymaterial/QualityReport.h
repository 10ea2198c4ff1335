#pragma once
// Evidence about candidate key material beyond the analyzer's verdicts: the
// figures users compare with their own tools. The classic byte statistics
// (entropy, chi-square, mean, Monte Carlo pi, serial correlation), the four
// statistical tests of FIPS 140-2 on consecutive 20,000-bit blocks and the
// most-common-value min-entropy estimate. Nothing here decides about a PAD;
// the analyzer's verdicts stay the only ones.
//
// The bytes are taken in one pass, in pieces of any size (a buffer at once or
// a file chunk by chunk). Only counts are kept, never the bytes themselves,
// apart from the few of an unfinished Monte Carlo group or FIPS block.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/Status.h"

namespace keymill {

struct QualityFigures {
    int64_t length = 0;
    std::array<int64_t, 256> counts{};
    // Shannon entropy in bits per byte (8 for a flat histogram).
    double entropyBitsPerByte = 0.0;
    // Sum over the 256 values of (count - n/256)^2 / (n/256).
    double chiSquare = 0.0;
    // How often, in percent, a truly random sequence of this length would give
    // a larger chi-square (255 degrees of freedom).
    double chiSquarePercent = 0.0;
    double arithmeticMean = 0.0;
    // 4 * (share of 6-byte groups whose 24-bit x and y fall inside the
    // quarter circle); 0 when not one group was complete.
    double monteCarloPi = 0.0;
    // |monteCarloPi - pi| / pi in percent.
    double monteCarloErrorPercent = 0.0;
    // Correlation of each byte with the next, the last paired with the first;
    // not a number when all bytes are equal (the coefficient is undefined).
    double serialCorrelation = 0.0;
    // FIPS 140-2: complete 20,000-bit blocks tested, and those failing.
    int64_t fips140Blocks = 0;
    int64_t fips140MonobitFailed = 0;
    int64_t fips140PokerFailed = 0;
    int64_t fips140RunsFailed = 0;
    int64_t fips140LongRunFailed = 0;
    // Blocks failing at least one of the four tests.
    int64_t fips140Failed = 0;
    // Most-common-value estimate, bits per byte (upper 99 % bound of the most
    // common value's probability).
    double minEntropyBitsPerByte = 0.0;
};

class QualityReport {
  public:
    // Bits in one FIPS 140-2 block and the bytes that make it.
    static constexpr int64_t kFipsBlockBits = 20000;
    static constexpr int64_t kFipsBlockBytes = kFipsBlockBits / 8;

    QualityReport() { Reset(); }
    // Forgets everything taken so far (also the partial group and block).
    void Reset() noexcept;
    // Takes the next bytes of the sequence.
    void Add(std::span<const uint8_t> bytes) noexcept;
    // The figures of everything taken so far; the report can go on taking bytes.
    [[nodiscard]] QualityFigures Figures() const noexcept;

  private:
    static constexpr int kNoRun = 2;
    void CloseRun() noexcept;
    void FinishFipsBlock() noexcept;

    std::array<int64_t, 256> counts_{};
    int64_t length_ = 0;
    // Serial correlation: the sum of products of neighbours.
    uint64_t neighbourProducts_ = 0;
    uint8_t first_ = 0;
    uint8_t last_ = 0;
    // Monte Carlo: the unfinished group and the tallies.
    std::array<uint8_t, 6> group_{};
    int groupFill_ = 0;
    int64_t groups_ = 0;
    int64_t inside_ = 0;
    // FIPS 140-2: the counts of the block being filled.
    int64_t blockBytes_ = 0;
    int64_t ones_ = 0;
    std::array<int32_t, 16> nibbles_{};
    // runs_[bit][length 1..6, 6 meaning six or more]; slot 0 and bit 2 (no
    // run yet at a block's start) take the counts that do not count, so the
    // byte loop needs no branches.
    std::array<std::array<int32_t, 7>, 3> runs_{};
    int runBit_ = kNoRun;
    int32_t runLength_ = 0;
    int32_t longestRun_ = 0;
    int64_t fipsBlocks_ = 0;
    int64_t monobitFailed_ = 0;
    int64_t pokerFailed_ = 0;
    int64_t runsFailed_ = 0;
    int64_t longRunFailed_ = 0;
    int64_t anyFailed_ = 0;
};

// The figures of a whole buffer.
[[nodiscard]] QualityFigures ReportOf(std::span<const uint8_t> bytes) noexcept;

// The figures of a file, read once in chunks; 0 or the error number of the
// failed file operation (then `figures` is left as it was).
[[nodiscard]] Status ReportOfFile(const std::filesystem::path& path, QualityFigures& figures);

// P(X > x) for X chi-square distributed with `degrees` degrees of freedom: the
// regularized upper incomplete gamma function Q(degrees / 2, x / 2).
[[nodiscard]] double ChiSquareUpperTail(double x, int degrees) noexcept;

}  // namespace keymill
