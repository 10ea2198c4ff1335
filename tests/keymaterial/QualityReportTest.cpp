#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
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
