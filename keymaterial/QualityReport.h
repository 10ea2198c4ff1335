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
#include <cstddef>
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
    void TakeFips(const uint8_t* bytes, std::size_t n) noexcept;
    void TakeFipsRun(const uint8_t* bytes, std::size_t n) noexcept;
    void FinishFipsBlock() noexcept;
    // Empties the block's tables for the next block.
    void ClearFipsBlock() noexcept;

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
    // FIPS 140-2, the block being filled. Its bytes are counted by value, in
    // four interleaved tables so that neighbouring equal bytes do not wait for
    // each other's stores; the ones, the poker nibbles, the runs inside a byte
    // and the bytes' share of the histogram follow from these counts when the
    // block closes. Runs that cross from one byte into the next are counted
    // by the pair (how the earlier byte ends, how the later one begins), and
    // runs long enough to fail the long run test, which must span two equal
    // bytes 0x00 or 0xFF, are followed exactly where such bytes occur.
    int64_t blockBytes_ = 0;
    std::array<std::array<uint16_t, 256>, 4> blockCounts_{};
    std::array<std::array<uint16_t, 256>, 2> pairCounts_{};
    // Runs [bit * 6 + length - 1] that the two tables do not see: the one that
    // begins the block.
    std::array<int32_t, 12> edgeRuns_{};
    // The edge code of the block's latest byte.
    uint32_t previousCode_ = 0;
    // Length of the run through the latest bytes 0x00 or 0xFF, and the
    // longest such run of the block.
    int32_t uniformRun_ = 0;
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
