#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "keymaterial/QualityReport.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

// The fixed pseudo-random stream (SplitMix64, low byte first); the expected
// figures below come from tools/quality_reference.py, which computes them bit
// by bit with exact fractions from the definitions.
std::vector<uint8_t> SplitMixBytes(uint64_t seed, std::size_t n) {
    std::vector<uint8_t> out;
    uint64_t state = seed;
    while (out.size() < n) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (int k = 0; k < 8 && out.size() < n; ++k) {
            out.push_back(static_cast<uint8_t>(z >> (8 * k)));
        }
    }
    return out;
}

constexpr uint64_t kSeed = 0x4B45594D494C4Cull;

std::vector<uint8_t> Counter(std::size_t n) {
    std::vector<uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(i % 256);
    }
    return out;
}

// The random stream with a run of exactly 26 zeros in block 3 (fails the long
// run test) and one of 25 in block 4 (passes it).
std::vector<uint8_t> Planted() {
    std::vector<uint8_t> out = SplitMixBytes(kSeed, 100000);
    const uint8_t run26[] = {0xE0, 0x00, 0x00, 0x07};
    const uint8_t run25[] = {0xF0, 0x00, 0x00, 0x07};
    std::copy(std::begin(run26), std::end(run26), out.begin() + 5099);
    std::copy(std::begin(run25), std::end(run25), out.begin() + 7599);
    return out;
}

struct Expected {
    const char* name;
    std::vector<uint8_t> bytes;
    double entropy;
    double chiSquare;
    double chiSquarePercent;
    double mean;
    double pi;
    double piErrorPercent;
    double serialCorrelation;  // NaN: undefined
    int64_t blocks;
    int64_t failed;
    std::array<int64_t, 4> failedPerTest;  // monobit, poker, runs, long run
    double minEntropy;
};

void ExpectRelative(double actual, double expected, const char* what) {
    if (expected == 0.0) {
        EXPECT_NEAR(actual, 0.0, 1e-12) << what;
    } else {
        EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-9) << what;
    }
}

TEST(QualityReport, AgreesWithTheIndependentReference) {
    const double nan = std::nan("");
    const std::vector<Expected> cases = {
        {"zeros",
         std::vector<uint8_t>(60000, 0),
         0.0,
         15300000.0,
         0.0,
         0.0,
         4.0,
         27.32395447351627,
         nan,
         24,
         24,
         {24, 24, 24, 24},
         0.0},
        {"counter",
         Counter(51200),
         8.0,
         0.0,
         100.0,
         127.5,
         2.8435485761162544,
         9.487037637835499,
         0.9766536964980544,
         20,
         13,
         {0, 13, 0, 0},
         7.75901852613121},
        {"random",
         SplitMixBytes(kSeed, 100000),
         7.9979726798992425,
         281.08288,
         12.56769327929786,
         127.54492,
         3.129485179407176,
         0.3853928729041986,
         -0.0005047553314113015,
         40,
         0,
         {0, 0, 0, 0},
         7.615787589891849},
        {"planted",
         Planted(),
         7.997971798895575,
         281.20064,
         12.467010959179108,
         127.54178,
         3.129485179407176,
         0.3853928729041986,
         -0.0004619698664666754,
         40,
         1,
         {0, 0, 0, 1},
         7.615787589891849},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        const QualityFigures f = ReportOf(c.bytes);
        EXPECT_EQ(f.length, static_cast<int64_t>(c.bytes.size()));
        ExpectRelative(f.entropyBitsPerByte, c.entropy, "entropy");
        ExpectRelative(f.chiSquare, c.chiSquare, "chiSquare");
        ExpectRelative(f.chiSquarePercent, c.chiSquarePercent, "chiSquarePercent");
        ExpectRelative(f.arithmeticMean, c.mean, "mean");
        ExpectRelative(f.monteCarloPi, c.pi, "pi");
        ExpectRelative(f.monteCarloErrorPercent, c.piErrorPercent, "pi error");
        if (std::isnan(c.serialCorrelation)) {
            EXPECT_TRUE(std::isnan(f.serialCorrelation));
        } else {
            ExpectRelative(f.serialCorrelation, c.serialCorrelation, "serial correlation");
        }
        EXPECT_EQ(f.fips140Blocks, c.blocks);
        EXPECT_EQ(f.fips140Failed, c.failed);
        EXPECT_EQ(f.fips140MonobitFailed, c.failedPerTest[0]);
        EXPECT_EQ(f.fips140PokerFailed, c.failedPerTest[1]);
        EXPECT_EQ(f.fips140RunsFailed, c.failedPerTest[2]);
        EXPECT_EQ(f.fips140LongRunFailed, c.failedPerTest[3]);
        ExpectRelative(f.minEntropyBitsPerByte, c.minEntropy, "min-entropy");
    }
}

// Pieces of any size give the figures of the whole: the Monte Carlo group,
// the FIPS block with its open run and the neighbour pairs cross the cuts.
TEST(QualityReport, PiecesGiveTheFiguresOfTheWhole) {
    const std::vector<uint8_t> bytes = Planted();
    const QualityFigures whole = ReportOf(bytes);
    for (std::size_t piece : {1u, 5u, 7u, 2499u, 2501u, 65536u}) {
        SCOPED_TRACE(piece);
        QualityReport report;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            report.Add(
                std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        }
        const QualityFigures f = report.Figures();
        EXPECT_EQ(f.counts, whole.counts);
        EXPECT_EQ(f.monteCarloPi, whole.monteCarloPi);
        EXPECT_EQ(f.serialCorrelation, whole.serialCorrelation);
        EXPECT_EQ(f.fips140Failed, whole.fips140Failed);
        EXPECT_EQ(f.fips140LongRunFailed, whole.fips140LongRunFailed);
    }
}

// The four FIPS 140-2 verdicts of one 20,000-bit block, bit by bit from the
// definitions: the plain reading the byte-wise tables must agree with.
std::array<bool, 4> FipsVerdictsBitByBit(std::span<const uint8_t> block) {
    std::vector<int> bits;
    for (uint8_t b : block) {
        for (int k = 7; k >= 0; --k) {
            bits.push_back((b >> k) & 1);
        }
    }
    int ones = 0;
    std::array<int64_t, 16> nibbles{};
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        ones += bits[i] + bits[i + 1] + bits[i + 2] + bits[i + 3];
        ++nibbles[static_cast<std::size_t>(bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 +
                                           bits[i + 3])];
    }
    int64_t squares = 0;
    for (int64_t f : nibbles) {
        squares += f * f;
    }
    // 16/5000 * squares - 5000 strictly between 2.16 and 46.17, times 5000.
    const int64_t poker = 16 * squares - 25000000;
    int runs[2][7] = {};
    std::size_t longest = 0;
    for (std::size_t i = 0; i < bits.size();) {
        std::size_t j = i;
        while (j < bits.size() && bits[j] == bits[i]) {
            ++j;
        }
        ++runs[bits[i]][std::min<std::size_t>(j - i, 6)];
        longest = std::max(longest, j - i);
        i = j;
    }
    const int bounds[7][2] = {{0, 0},     {2315, 2685}, {1114, 1386}, {527, 723},
                              {240, 384}, {103, 209},   {103, 209}};
    bool runsOk = true;
    for (int bit = 0; bit < 2; ++bit) {
        for (int length = 1; length <= 6; ++length) {
            runsOk = runsOk && runs[bit][length] >= bounds[length][0] &&
                     runs[bit][length] <= bounds[length][1];
        }
    }
    return {ones > 9725 && ones<10275, poker> 10800 && poker < 230850, runsOk, longest < 26};
}

// Blocks near the FIPS bounds: bits from a chain that keeps its last bit with
// a probability drawn per block (runs too short or too long), a bias towards
// ones drawn per block, bytes 0x00 and 0xFF in short rows, and runs of 22 to
// 30 bits at any bit offset, also across byte and block boundaries.
std::vector<uint8_t> NearTheBounds(std::size_t blocks) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<int> bits;
    for (std::size_t block = 0; block < blocks; ++block) {
        const double stay = 0.46 + 0.08 * unit(gen);
        const double towardsOne = 0.03 * unit(gen);
        int bit = 0;
        for (int k = 0; k < 20000; ++k) {
            bit = unit(gen) < stay ? bit : 1 - bit;
            bits.push_back(unit(gen) < towardsOne ? 1 : bit);
        }
    }
    const std::size_t total = bits.size();
    for (std::size_t planted = 0; planted < blocks / 2; ++planted) {
        const std::size_t at = gen() % (total - 40);
        const std::size_t length = 22 + gen() % 9;
        const int bit = static_cast<int>(gen() & 1);
        bits[at] = 1 - bit;
        std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(at + 1), length, bit);
        bits[at + 1 + length] = 1 - bit;
    }
    std::vector<uint8_t> out(total / 8);
    for (std::size_t i = 0; i < total; ++i) {
        out[i / 8] = static_cast<uint8_t>(out[i / 8] | bits[i] << (7 - i % 8));
    }
    for (std::size_t row = 0; row < blocks * 6; ++row) {
        const std::size_t at = gen() % (out.size() - 4);
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 1 + gen() % 3,
                    (gen() & 1) ? 0xFF : 0x00);
    }
    // Some blocks begin with such a run: 24 bits and the next byte's first 1 to 4.
    for (std::size_t block = 0; block < blocks; block += 5) {
        const uint8_t fill = (gen() & 1) ? 0xFF : 0x00;
        const std::size_t at = block * QualityReport::kFipsBlockBytes;
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 3, fill);
        const uint8_t tail = static_cast<uint8_t>(0xFF >> (1 + gen() % 4));
        out[at + 3] = fill == 0 ? tail : static_cast<uint8_t>(~tail);
    }
    return out;
}

// The byte-wise FIPS counting against the bit-by-bit reference, block by
// block, and the same totals when the bytes come in pieces of random sizes.
TEST(QualityReport, FipsVerdictsAgreeWithBitByBitCounting) {
    const std::size_t blocks = 300;
    const std::vector<uint8_t> bytes = NearTheBounds(blocks);
    constexpr std::size_t kBlock = QualityReport::kFipsBlockBytes;
    std::array<int64_t, 4> expected{};
    int64_t expectedAny = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        SCOPED_TRACE(block);
        const auto span = std::span<const uint8_t>(bytes).subspan(block * kBlock, kBlock);
        const std::array<bool, 4> ok = FipsVerdictsBitByBit(span);
        const QualityFigures f = ReportOf(span);
        EXPECT_EQ(f.fips140MonobitFailed, ok[0] ? 0 : 1);
        EXPECT_EQ(f.fips140PokerFailed, ok[1] ? 0 : 1);
        EXPECT_EQ(f.fips140RunsFailed, ok[2] ? 0 : 1);
        EXPECT_EQ(f.fips140LongRunFailed, ok[3] ? 0 : 1);
        for (std::size_t t = 0; t < 4; ++t) {
            expected[t] += ok[t] ? 0 : 1;
        }
        expectedAny += (ok[0] && ok[1] && ok[2] && ok[3]) ? 0 : 1;
    }
    // The fixture is only a good test if every verdict goes both ways.
    for (int64_t failed : expected) {
        EXPECT_GT(failed, 10);
        EXPECT_LT(failed, static_cast<int64_t>(blocks) - 10);
    }

    std::mt19937_64 gen(11);
    for (int round = 0; round < 4; ++round) {
        QualityReport report;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + gen() % 5000, bytes.size() - at);
            report.Add(std::span<const uint8_t>(bytes).subspan(at, piece));
            at += piece;
        }
        const QualityFigures f = report.Figures();
        EXPECT_EQ(f.fips140Blocks, static_cast<int64_t>(blocks));
        EXPECT_EQ(f.fips140MonobitFailed, expected[0]);
        EXPECT_EQ(f.fips140PokerFailed, expected[1]);
        EXPECT_EQ(f.fips140RunsFailed, expected[2]);
        EXPECT_EQ(f.fips140LongRunFailed, expected[3]);
        EXPECT_EQ(f.fips140Failed, expectedAny);
        EXPECT_EQ(f.counts, ReportOf(bytes).counts);
    }
}

TEST(QualityReport, ShortInputsAndReset) {
    // Fewer than six bytes: no Monte Carlo group; fewer than 2500: no FIPS block.
    const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
    QualityFigures f = ReportOf(five);
    EXPECT_EQ(f.length, 5);
    EXPECT_EQ(f.monteCarloPi, 0.0);
    EXPECT_DOUBLE_EQ(f.monteCarloErrorPercent, 100.0);
    EXPECT_EQ(f.fips140Blocks, 0);
    EXPECT_EQ(f.fips140Failed, 0);
    EXPECT_DOUBLE_EQ(f.arithmeticMean, 3.0);
    // x = 1..5 in a ring: sum x(i)x(i+1) = 2+6+12+20+5 = 45, sum x = 15, sum x^2 = 55.
    EXPECT_NEAR(f.serialCorrelation, (5.0 * 45 - 225) / (5.0 * 55 - 225), 1e-15);

    const std::vector<uint8_t> one = {7};
    f = ReportOf(one);
    EXPECT_TRUE(std::isnan(f.serialCorrelation));
    EXPECT_EQ(f.minEntropyBitsPerByte, 0.0);

    QualityReport report;
    report.Add(std::vector<uint8_t>(3000, 0xFF));
    report.Reset();
    report.Add(five);
    EXPECT_EQ(report.Figures().length, 5);
    EXPECT_EQ(report.Figures().fips140Blocks, 0);
    EXPECT_EQ(ReportOf({}).length, 0);
}

TEST(QualityReport, ChiSquareTailKnownValues) {
    // Two degrees of freedom: the tail is exp(-x/2).
    EXPECT_NEAR(ChiSquareUpperTail(3.0, 2), std::exp(-1.5), 1e-14);
    // Near the median and far in both tails of 255 degrees (mpmath reference).
    EXPECT_NEAR(ChiSquareUpperTail(254.33, 255), 0.5, 1e-3);
    EXPECT_NEAR(ChiSquareUpperTail(281.08288, 255) * 100, 12.56769327929786, 1e-9);
    EXPECT_EQ(ChiSquareUpperTail(0.0, 255), 1.0);
    EXPECT_EQ(ChiSquareUpperTail(15300000.0, 255), 0.0);
}

TEST(QualityReport, FileGivesTheFiguresOfItsBytes) {
    test::TempDir dir;
    const std::vector<uint8_t> bytes = SplitMixBytes(kSeed, 200003);
    {
        std::ofstream out(dir / "pad", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    QualityFigures f;
    ASSERT_EQ(ReportOfFile(dir / "pad", f), 0);
    const QualityFigures whole = ReportOf(bytes);
    EXPECT_EQ(f.counts, whole.counts);
    EXPECT_EQ(f.chiSquare, whole.chiSquare);
    EXPECT_EQ(f.monteCarloPi, whole.monteCarloPi);
    EXPECT_EQ(f.serialCorrelation, whole.serialCorrelation);
    EXPECT_EQ(f.fips140Blocks, 80);

    QualityFigures untouched;
    untouched.length = 42;
    EXPECT_EQ(ReportOfFile(dir / "missing", untouched), 53);
    EXPECT_EQ(untouched.length, 42);
}

}  // namespace
}  // namespace keymill
