/*
 * Tests cPADanalyzer. It builds a 256-bin histogram of a byte buffer, or of the low bytes of
 * 16-bit samples, which it also copies out. From that it derives the length, the mean, the mean
 * absolute difference of neighbouring bytes (MeanDelta), the expected count per value, the count
 * spread and deviation, and a variety figure over 64-byte windows. CheckFinal, CheckPreliminary
 * and CheckRecording apply these figures with different limits and return the code of the first
 * test that fails. Only CheckRecording also reads the level flag, which AnalyzeSamples derives
 * from the high bytes. Empty or oversized input leaves the previous figures in place.
 */
#include "keymaterial/PadAnalyzer.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/SeededBytes.h"

namespace keymill {
namespace {

using Counts = std::array<int, 256>;

// Bytes holding value v exactly counts[v] times, in an order shuffled by the
// seed (an unshuffled buffer has a meanDelta near 0).
std::vector<uint8_t> FromCounts(const Counts& counts, uint64_t seed, bool shuffle = true) {
    // The counts fix the histogram and the mean; only the order, and so MeanDelta, depends on the
    // seed and the shuffle flag.
    std::vector<uint8_t> bytes;
    for (int v = 0; v < 256; ++v) {
        bytes.insert(bytes.end(), static_cast<std::size_t>(counts[static_cast<std::size_t>(v)]),
                     static_cast<uint8_t>(v));
    }
    if (shuffle) {
        std::mt19937_64 gen(seed);
        std::shuffle(bytes.begin(), bytes.end(), gen);
    }
    return bytes;
}

Counts Flat(int k) {
    Counts counts;
    counts.fill(k);
    return counts;
}

// Moves `moves` bytes by 128: down from the upper half when moves < 0, up
// from the lower half otherwise, spread over the values so the histogram
// stays fairly flat. Each move changes the byte sum by 128.
void ShiftByHalves(std::vector<uint8_t>& bytes, int moves) {
    // For example, moves = -3 turns the first three bytes that are 128 or above into values 128
    // lower, which lowers the byte sum by 384.
    const bool down = moves < 0;
    int left = std::abs(moves);
    for (uint8_t& b : bytes) {
        if (left == 0) {
            break;
        }
        if (down && b >= 128) {
            b = static_cast<uint8_t>(b - 128);
            --left;
        } else if (!down && b < 128) {
            b = static_cast<uint8_t>(b + 128);
            --left;
        }
    }
    // The buffer has to hold enough bytes in the needed half to make every move.
    ASSERT_EQ(left, 0);
}

// The analyzer after flat bytes (`k` of each value, shuffled with `seed`)
// whose mean `moves` shifts by 128 have moved (ShiftByHalves).
std::unique_ptr<cPADanalyzer> AnalyzedShifted(int k, uint64_t seed, int moves) {
    // Flat(k) gives 256 * k bytes with mean exactly 127.5, so the mean after shifting is 127.5 +
    // 128 * moves / (256 * k).
    std::vector<uint8_t> bytes = FromCounts(Flat(k), seed);
    ShiftByHalves(bytes, moves);
    auto analyzer = std::make_unique<cPADanalyzer>();
    EXPECT_EQ(analyzer->Analyze(bytes), 0);
    return analyzer;
}

TEST(PadAnalyzer, BalancedBufferIsPerfectlyFlat) {
    for (int k : {1, 3, 400}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const std::vector<uint8_t> bytes = FromCounts(Flat(k), 7);
        cPADanalyzer a;
        ASSERT_EQ(a.Analyze(bytes), 0);
        // Expected is n / 256, which equals k here.
        EXPECT_EQ(a.Length(), 256 * k);
        EXPECT_EQ(a.Expected(), k);
        EXPECT_EQ(a.MinCount(), k);
        EXPECT_EQ(a.MaxCount(), k);
        EXPECT_EQ(a.MeanDeviation(), 0.0);
        EXPECT_EQ(a.Mean(), 127.5);
        // LogMean is log2 of twice the mean: log2(2 * 127.5) = log2(255).
        EXPECT_EQ(a.LogMean(), std::log2(255.0));
        for (int v : {0, 1, 128, 255}) {
            EXPECT_EQ(a.Count(v), k);
        }
    }
}

TEST(PadAnalyzer, BalancedBufferPassesEveryCountTest) {
    // Sorted, its neighbours hardly differ: every verdict gets past mean and
    // count tests and stops at meanDelta.
    cPADanalyzer a;
    const std::vector<uint8_t> sorted = FromCounts(Flat(400), 0, false);
    ASSERT_EQ(a.Analyze(sorted), 0);
    // Sorted, the bytes climb from 0 to 255 in 255 steps of 1 over 102400 bytes, so the total
    // difference is 255.
    EXPECT_EQ(a.MeanDelta(), 255.0 / 102400.0);
    EXPECT_EQ(a.CheckFinal(), cPADanalyzer::kBadMeanDelta);
    EXPECT_EQ(a.CheckPreliminary(), cPADanalyzer::kBadMeanDelta);
    EXPECT_EQ(a.CheckRecording(), cPADanalyzer::kBadMeanDelta);

    // Shuffled, it passes all of them.
    ASSERT_EQ(a.Analyze(FromCounts(Flat(400), 3)), 0);
    // For independent uniform bytes, the mean absolute difference is (256 * 256 - 1) / (3 * 256),
    // about 85.33.
    EXPECT_NEAR(a.MeanDelta(), 65535.0 / 768.0, 1.0);
    EXPECT_EQ(a.CheckFinal(), 0);
    EXPECT_EQ(a.CheckPreliminary(), 0);
    EXPECT_EQ(a.CheckRecording(), 0);
}

TEST(PadAnalyzer, RepeatedValueFailsFinalOnMeanOrSpread) {
    struct Case {
        uint8_t value;
        Status final;
    };
    // Only values 126 to 129 pass the final mean range, so those fail on the counts (-12) and
    // every other value fails on the mean (-11).
    const Case cases[] = {{0, -11},   {125, -11}, {126, -12}, {127, -12},
                          {128, -12}, {129, -12}, {130, -11}, {255, -11}};
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        const std::vector<uint8_t> bytes(25600, c.value);
        cPADanalyzer a;
        ASSERT_EQ(a.Analyze(bytes), 0);
        EXPECT_EQ(a.MeanDelta(), 0.0);
        EXPECT_EQ(a.Mean(), c.value);
        EXPECT_EQ(a.MinCount(), 0);
        EXPECT_EQ(a.MaxCount(), 25600);
        EXPECT_EQ(a.CheckFinal(), c.final);
    }
}

TEST(PadAnalyzer, FinalMeanRangeIncludesItsEnds) {
    // 256000 shuffled balanced bytes have the sum 127.5 * 256000; each move
    // by 128 shifts the mean by 1/2000.
    struct Case {
        int moves;
        double mean;
        Status final;
    };
    const Case cases[] = {
        {-3000, 126.0, 0},
        {+3000, 129.0, 0},
        {-3020, 125.99, cPADanalyzer::kBadMean},
        {+3020, 129.01, cPADanalyzer::kBadMean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("moves " + std::to_string(c.moves));
        const auto a = AnalyzedShifted(1000, 11, c.moves);
        EXPECT_EQ(a->Mean(), c.mean);
        EXPECT_EQ(a->CheckFinal(), c.final);
    }
}

TEST(PadAnalyzer, TwoExtremeBytes) {
    const std::vector<uint8_t> bytes = {0, 255};
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(bytes), 0);
    // The sum of differences is |255 - 0| = 255, divided by n = 2.
    EXPECT_EQ(a.MeanDelta(), 127.5);  // 255 / n, not 255 / (n - 1)
    EXPECT_EQ(a.Mean(), 127.5);
    // With only 2 bytes, Expected is 2 / 256 rounded to 0.
    EXPECT_EQ(a.Expected(), 0);
    EXPECT_EQ(a.MaxCount(), 1);
    EXPECT_EQ(a.MinCount(), 0);
    EXPECT_EQ(a.Count(0), 1);
    EXPECT_EQ(a.Count(255), 1);
    EXPECT_EQ(a.Count(1), 0);
}

TEST(PadAnalyzer, ExpectedRoundsHalvesToEven) {
    struct Case {
        std::size_t n;
        int32_t expected;
    };
    // n / 256 with halves to even: 128 gives 0.5 and becomes 0, 384 gives 1.5 and becomes 2, 640
    // gives 2.5 and becomes 2, 896 gives 3.5 and becomes 4.
    const Case cases[] = {{127, 0}, {128, 0}, {129, 1}, {384, 2}, {640, 2},
                          {896, 4}, {3293184, 12864}, {1097728, 4288}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        cPADanalyzer a;
        ASSERT_EQ(a.Analyze(std::vector<uint8_t>(c.n, 1)), 0);
        EXPECT_EQ(a.Expected(), c.expected);
    }
}

TEST(PadAnalyzer, LogMeanIsLog2OfTwiceTheMean) {
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>(100, 64)), 0);
    EXPECT_EQ(a.LogMean(), 7.0);
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>(100, 0)), 0);
    // A mean of 0 gives log2(0), which is negative infinity.
    EXPECT_EQ(a.LogMean(), -std::numeric_limits<double>::infinity());
}

TEST(PadAnalyzer, CountOutsideByteRangeIsZero) {
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>(10, 0)), 0);
    EXPECT_EQ(a.Count(0), 10);
    EXPECT_EQ(a.Count(-1), 0);
    EXPECT_EQ(a.Count(256), 0);
    // Values far below 0 give 0 rather than an index into the histogram.
    EXPECT_EQ(a.Count(std::numeric_limits<int32_t>::min()), 0);
}

TEST(PadAnalyzer, NothingToAnalyseLeavesEveryFigure) {
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>{0, 255, 7}), 0);
    const std::vector<uint8_t> none;
    std::vector<uint8_t> bytes(4, 9);
    // An empty buffer returns 0 and keeps the figures from {0, 255, 7}, and an empty sample span
    // writes no output byte.
    EXPECT_EQ(a.Analyze(none), 0);
    EXPECT_EQ(a.AnalyzeSamples({}, bytes), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4, 9));
    EXPECT_EQ(a.Length(), 3);
    // (0 + 255 + 7) / 3 = 262 / 3, and the neighbour differences are 255 + 248 = 503.
    EXPECT_EQ(a.Mean(), 262.0 / 3.0);
    EXPECT_EQ(a.MeanDelta(), 503.0 / 3.0);
    EXPECT_EQ(a.Count(7), 1);
    EXPECT_EQ(a.MaxCount(), 1);
}

TEST(PadAnalyzer, MoreThan32BitLengthIsRefused) {
    // Address space only: nothing is ever read from it.
    const std::size_t size = std::size_t{1} << 31;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>{5}), 0);
    // The mapping is PROT_NONE, so touching any byte would fault. The refusal therefore comes from
    // the length alone, before anything is read.
    EXPECT_EQ(a.Analyze({static_cast<const uint8_t*>(p), size}), err::kOverflow);
    std::vector<uint8_t> bytes(8);
    EXPECT_EQ(a.AnalyzeSamples({static_cast<const int16_t*>(p), size}, bytes), err::kOverflow);
    EXPECT_EQ(a.Length(), 1);
    EXPECT_EQ(a.Count(5), 1);
    munmap(p, size);
}

// Each verdict stops at its first failing test; E = 400 and sqrt(E) = 20
// throughout, so the spread limit is 400 and the deviation limit 40.
TEST(PadAnalyzer, VerdictCodesInOrder) {
    struct Case {
        const char* name;
        Counts counts;
        bool shuffle;
        Status final;
        Status preliminary;
        Status recording;  // level good
    };
    auto with = [](std::initializer_list<std::pair<int, int>> changes) {
        Counts c = Flat(400);
        for (auto [value, count] : changes) {
            c[static_cast<std::size_t>(value)] = count;
        }
        return c;
    };
    // Alternating counts 400 + d, 400 - d: deviation d, spread 2d.
    auto alternating = [](int d, int bump) {
        Counts c = Flat(400);
        for (std::size_t v = 0; v < 256; v += 2) {
            c[v] += d;
            c[v + 1] -= d;
        }
        c[0] += bump;
        c[1] -= bump;
        return c;
    };
    // All bytes in the low half: mean 63.5, still a flat-looking spread.
    Counts lowHalf{};
    for (std::size_t v = 0; v < 128; ++v) {
        lowHalf[v] = 800;
    }
    const Case cases[] = {
        {"good", Flat(400), true, 0, 0, 0},
        {"low mean", lowHalf, true, -11, -11, -11},
        {"sorted", Flat(400), false, -13, -13, -13},
        // The spread limit 20 * sqrt(E) and the preliminary minimum E / 2
        // include their ends.
        {"spread 400, min E/2", with({{0, 200}, {1, 600}}), true, 0, 0, 0},
        {"spread 402, min below E/2", with({{0, 199}, {1, 601}}), true, -12, -12, -12},
        // So does the preliminary maximum 4 * E.
        {"max 4E", with({{0, 200}, {1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}, {6, 1600}}),
         true, -12, 0, -12},
        {"max above 4E",
         with({{0, 200}, {1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}, {6, 1601}, {7, 399}}),
         true, -12, -12, -12},
        // Deviation limit 2 * sqrt(E) = 40 includes its end.
        {"deviation 40", alternating(40, 0), true, 0, 0, 0},
        {"deviation above 40", alternating(40, 1), true, -14, 0, -14},
        {"deviation 60", alternating(60, 0), true, -14, 0, -14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = FromCounts(c.counts, 5, c.shuffle);
        cPADanalyzer a;
        ASSERT_EQ(a.Analyze(bytes), 0);
        // 102400 bytes / 256 gives E = 400 in every case.
        ASSERT_EQ(a.Expected(), 400);
        EXPECT_EQ(a.CheckFinal(), c.final);
        EXPECT_EQ(a.CheckPreliminary(), c.preliminary);
        EXPECT_EQ(a.CheckRecording(), c.recording);
    }
}

TEST(PadAnalyzer, MeanRangesDifferPerVerdict) {
    // The recording range 123..131 is wider than the final 126..129 and
    // includes its ends too.
    struct Case {
        int moves;  // of 25600 bytes; 200 moves shift the mean by 1
        double mean;
        Status final;
        Status recording;
    };
    const Case cases[] = {
        {-500, 125.0, -11, 0},   {+500, 130.0, -11, 0},    {-900, 123.0, -11, 0},
        {+700, 131.0, -11, 0},   {-902, 122.99, -11, -11}, {+702, 131.01, -11, -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("moves " + std::to_string(c.moves));
        const auto a = AnalyzedShifted(100, 13, c.moves);
        EXPECT_EQ(a->Mean(), c.mean);
        EXPECT_EQ(a->CheckFinal(), c.final);
        // The preliminary range 104..150 takes all of these means.
        EXPECT_EQ(a->CheckPreliminary(), 0);
        EXPECT_EQ(a->CheckRecording(), c.recording);
    }
}

TEST(PadAnalyzer, PreliminaryMeanRangeIncludesItsEnds) {
    // n = 256: every byte v contributes v / 256 to the mean.
    struct Case {
        std::vector<uint8_t> bytes;
        double mean;
        Status preliminary;
    };
    auto meanOf = [](int total) {
        // 256 bytes of value total/256 with the remainder spread one by one.
        std::vector<uint8_t> b(256, static_cast<uint8_t>(total / 256));
        for (int i = 0; i < total % 256; ++i) {
            ++b[static_cast<std::size_t>(i)];
        }
        return b;
    };
    const Case cases[] = {
        {meanOf(104 * 256), 104.0, -12},  // past the mean test; the spread fails
        {meanOf(104 * 256 - 1), 104.0 - 1.0 / 256, -11},
        {meanOf(150 * 256), 150.0, -12},
        {meanOf(150 * 256 + 1), 150.0 + 1.0 / 256, -11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean);
        cPADanalyzer a;
        ASSERT_EQ(a.Analyze(c.bytes), 0);
        EXPECT_EQ(a.Mean(), c.mean);
        EXPECT_EQ(a.CheckPreliminary(), c.preliminary);
    }
}

// Samples whose low bytes are `low` and whose high bytes cycle through `high`.
std::vector<int16_t> Samples(const std::vector<uint8_t>& low, const std::vector<uint8_t>& high) {
    std::vector<int16_t> samples(low.size());
    for (std::size_t i = 0; i < low.size(); ++i) {
        // For example, a high byte of 0xE6 gives a negative sample in -6656..-6401, and a high
        // byte of 0x19 gives a positive one.
        const uint16_t word = static_cast<uint16_t>(high[i % high.size()] << 8 | low[i]);
        samples[i] = static_cast<int16_t>(word);
    }
    return samples;
}

// High bytes of a well-levelled recording: the small amplitudes of both signs.
std::vector<uint8_t> QuietButFullHighBytes() {
    std::vector<uint8_t> high;
    // 26 values from 0 to 25 and 26 from 230 to 255, 52 in all.
    for (int v = 0; v <= 25; ++v) {
        high.push_back(static_cast<uint8_t>(v));
    }
    for (int v = 230; v <= 255; ++v) {
        high.push_back(static_cast<uint8_t>(v));
    }
    return high;
}

TEST(PadAnalyzer, SamplesGiveTheirLowBytes) {
    const std::vector<int16_t> samples = {0x0102, -1, 0x7F80, -32768, 0x00FF};
    std::vector<uint8_t> bytes(7, 0xAA);
    cPADanalyzer a;
    ASSERT_EQ(a.AnalyzeSamples(samples, bytes), 0);
    // -1 is 0xFFFF and -32768 is 0x8000, which keep their low bytes FF and 00. The bytes after the
    // fifth keep their 0xAA.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0xFF, 0x80, 0x00, 0xFF, 0xAA, 0xAA}));
    EXPECT_EQ(a.Length(), 5);
    EXPECT_EQ(a.Count(0xFF), 2);
    EXPECT_EQ(a.Count(0x01), 0);  // high bytes are not in the histogram
}

TEST(PadAnalyzer, RecordingLevel) {
    // Flat, shuffled low bytes pass every other test, so only the level decides the recording
    // verdict.
    const std::vector<uint8_t> low = FromCounts(Flat(400), 17);  // 102400 samples
    const std::vector<uint8_t> full = QuietButFullHighBytes();
    auto plus = [&](std::initializer_list<int> extra) {
        std::vector<uint8_t> h = full;
        for (int v : extra) {
            h.push_back(static_cast<uint8_t>(v));
        }
        return h;
    };
    auto without = [&](int value) {
        std::vector<uint8_t> h;
        for (uint8_t v : full) {
            if (v != value) {
                h.push_back(v);
            }
        }
        return h;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> high;
        int32_t level;
        Status recording;
    };
    const Case cases[] = {
        {"well levelled", full, 0, 0},
        {"four loud values", plus({105, 120, 140, 150}), 0, 0},
        {"five loud values", plus({105, 120, 130, 140, 150}), 1, -10},
        {"loud values outside 105..150", plus({100, 104, 151, 160, 200}), 0, 0},
        {"quiet: only 0 and 255", {0, 255}, -1, -10},
        {"positive side gap", without(25), -1, -10},
        {"negative side gap", without(230), -1, -10},
        {"overdriven beats weak", {0, 255, 105, 106, 107, 108, 109}, 1, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(low.size());
        cPADanalyzer a;
        ASSERT_EQ(a.AnalyzeSamples(Samples(low, c.high), bytes), 0);
        EXPECT_EQ(bytes, low);
        EXPECT_EQ(a.LevelFlag(), c.level);
        EXPECT_EQ(a.CheckRecording(), c.recording);
        EXPECT_EQ(a.CheckFinal(), 0);  // the level is no business of the other verdicts
    }
}

TEST(PadAnalyzer, WeakLevelThresholdIs200) {
    // 52 high-byte values; 200 or 199 samples for each of them.
    for (int perValue : {200, 199}) {
        SCOPED_TRACE(perValue);
        const std::vector<uint8_t> full = QuietButFullHighBytes();
        // 52 * 200 = 10400 samples. With 199 per value (10348 samples), every value falls short of
        // 200 and the level becomes weak.
        const std::vector<uint8_t> low(full.size() * static_cast<std::size_t>(perValue), 0x55);
        std::vector<uint8_t> bytes(low.size());
        cPADanalyzer a;
        ASSERT_EQ(a.AnalyzeSamples(Samples(low, full), bytes), 0);
        EXPECT_EQ(a.LevelFlag(), perValue == 200 ? 0 : -1);
    }
}

TEST(PadAnalyzer, AnalyzeKeepsTheLevelFlag) {
    const std::vector<uint8_t> low = FromCounts(Flat(400), 19);
    std::vector<uint8_t> bytes(low.size());
    cPADanalyzer a;
    ASSERT_EQ(a.AnalyzeSamples(Samples(low, {0, 255}), bytes), 0);
    ASSERT_EQ(a.LevelFlag(), -1);
    // Analyze of plain bytes leaves the flag set by the previous AnalyzeSamples.
    ASSERT_EQ(a.Analyze(low), 0);
    EXPECT_EQ(a.LevelFlag(), -1);
    EXPECT_EQ(a.CheckRecording(), cPADanalyzer::kBadLevel);
}

TEST(PadAnalyzer, SampleByteBufferTooShort) {
    const std::vector<int16_t> samples(100, 0x1234);
    std::vector<uint8_t> bytes(99, 0xAA);
    cPADanalyzer a;
    ASSERT_EQ(a.Analyze(std::vector<uint8_t>{1, 2}), 0);
    // The output must hold one byte per sample; 99 bytes for 100 samples, or none, is refused
    // before anything is written or counted.
    EXPECT_EQ(a.AnalyzeSamples(samples, bytes), cPADanalyzer::kNoBuffer);
    EXPECT_EQ(a.AnalyzeSamples(samples, {}), cPADanalyzer::kNoBuffer);
    EXPECT_EQ(bytes, std::vector<uint8_t>(99, 0xAA));
    EXPECT_EQ(a.Length(), 2);
}

// The definition: every window counted afresh.
double WindowVarietyByDefinition(const std::vector<uint8_t>& bytes) {
    // Needs at least 64 bytes, since it divides by size - 63.
    double total = 0;
    for (std::size_t s = 0; s + 64 <= bytes.size(); ++s) {
        bool seen[256] = {};
        int distinct = 0;
        for (std::size_t i = s; i < s + 64; ++i) {
            if (!seen[bytes[i]]) {
                seen[bytes[i]] = true;
                ++distinct;
            }
        }
        total += distinct;
    }
    return total / static_cast<double>(bytes.size() - 63);
}

TEST(PadAnalyzer, WindowVariety) {
    cPADanalyzer a;
    EXPECT_EQ(a.WindowVariety(), -1.0);  // nothing analysed yet

    std::vector<uint8_t> ramp(64);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(a.Analyze(ramp), 0);
    // A single window of 64 distinct bytes.
    EXPECT_EQ(a.WindowVariety(), 64.0);

    const std::vector<uint8_t> shorter(ramp.begin(), ramp.begin() + 63);
    ASSERT_EQ(a.Analyze(shorter), 0);
    // Fewer than 64 bytes give no window and the value -1.
    EXPECT_EQ(a.WindowVariety(), -1.0);
    EXPECT_EQ(a.Count(5), 1);  // no window, histogram kept

    // 64 distinct values then 64 zeros: windows hold 64, 64, 63, ..., 1 distinct.
    std::vector<uint8_t> fading = ramp;
    fading.insert(fading.end(), 64, 0);
    // 128 bytes give 65 windows. The first two hold 64 distinct values, and the rest hold 63 down
    // to 1, so the total is 64 + 2080 = 2144.
    ASSERT_EQ(a.Analyze(fading), 0);
    EXPECT_DOUBLE_EQ(a.WindowVariety(), (64.0 + 64.0 * 65.0 / 2.0) / 65.0);
    // Calling WindowVariety leaves Count holding the last window's counts: 64 zeros here, although
    // the buffer has 65.
    EXPECT_EQ(a.Count(0), 64);  // the histogram of the last window
    EXPECT_EQ(a.Count(1), 0);

    const std::vector<uint8_t> random = test::SeededBytes(21, 5000);
    ASSERT_EQ(a.Analyze(random), 0);
    const double variety = a.WindowVariety();
    EXPECT_DOUBLE_EQ(variety, WindowVarietyByDefinition(random));
    // Random bytes: 256 * (1 - (255/256)^64) = 56.7 distinct values on average.
    EXPECT_NEAR(variety, 56.72, 0.3);
}

}  // namespace
}  // namespace keymill
