/*
 * Checks a four-stage mixing pipeline and the cPADscrawler object that drives it. TrimBuffer1
 * folds or stretches the input to a fold size, Scrawler1 mixes it with a fixed stream and feedback
 * taps, TrimBuffer2 cuts it to the pad size plus kTrimExtra, and Scrawler2 runs sixteen tapped
 * passes. Slow 1-based reference versions prove that the chunked stages compute the same bytes.
 * The fixture's cPADscrawler needs SetTarget and PadSize before Load, then Load, Process and
 * Deliver in that order. The tests also pin progress reports, error codes, stage dumps and the
 * rules for writing output files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "keymaterial/PadScrawler.h"
#include "platform/File.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using scrawler_stages::kFoldExtra;
using scrawler_stages::kTrimExtra;
// The temporary folders, file helpers and seeded bytes of the tests.
using namespace test;

// Copies a byte vector into a SecureBuffer so stages that work on SecureBuffer can be fed test
// data. A failed Resize is reported without stopping the test. The copy is skipped for an empty
// vector so memcpy never sees a possibly null data pointer.
SecureBuffer BufferOf(const std::vector<uint8_t>& bytes) {
    SecureBuffer b;
    EXPECT_EQ(b.Resize(bytes.size()), 0);
    if (!bytes.empty()) {
        std::memcpy(b.data(), bytes.data(), bytes.size());
    }
    return b;
}

// Copies the buffer back into a vector so gtest can compare whole results and print the differing
// bytes.
std::vector<uint8_t> BytesOf(const SecureBuffer& b) { return {b.data(), b.data() + b.size()}; }

// The two mixing stages written out step by step, with 1-based positions
// exactly as the algorithm states them (w[0] is unused). The stages under
// test run the same arithmetic in chunks on raw pointers; these slow twins
// prove that the chunking changes nothing.
std::vector<uint8_t> ReferenceScrawler1(const std::vector<uint8_t>& in) {
    // One slot longer than the input so that w[i] is 1-based position i; w[0] stays zero and is
    // dropped from the result.
    std::vector<uint8_t> w(in.size() + 1);
    std::copy(in.begin(), in.end(), w.begin() + 1);
    const std::size_t n = in.size();
    uint32_t state = 0x40400000u;
    // Runs exactly 65536 times, so the input must hold at least 65536 bytes. Unsigned overflow
    // makes the update modulo 2^32, and only the top byte of each state is XORed in.
    for (std::size_t i = 1; i <= 65536; ++i) {
        state = state * 134775813u + 1u;
        w[i] = static_cast<uint8_t>(w[i] ^ (state >> 24));
    }
    // t starts at the first byte after the stream. All six taps start below t and advance with it,
    // so each step reads bytes this loop has already mixed or stream bytes. .at() makes any tap
    // that leaves the buffer throw instead of silently corrupting the reference.
    std::size_t p1 = 800, p2 = 1320, p3 = 2080, p4 = 3211, p5 = 4821, p6 = 7231, t = 65537;
    unsigned c = 0;
    // Runs n - 65536 feedback steps; n below 65536 would wrap this count, which is why the stage
    // under test refuses such buffers.
    for (std::size_t k = 0; k < n - 65536; ++k) {
        unsigned x = (unsigned{w.at(p3)} * w.at(p2) + w.at(p1)) % 256;
        unsigned y = (unsigned{w.at(p6)} * w.at(p5) + w.at(p4)) % 256;
        w.at(t) = static_cast<uint8_t>(w.at(t) ^ x ^ y);
        ++t, ++p1, ++p2, ++p3, ++p4, ++p5, ++p6, ++c;
        // c passes 48000 on the 48001st step, so taps p2 to p6 jump forward every 48001 steps.
        // This narrows their distance to t, while p1 never jumps.
        if (c > 48000) {
            c = 0;
            p2 += 1, p3 += 3, p4 += 6, p5 += 10, p6 += 15;
        }
    }
    return {w.begin() + 1, w.end()};
}

// Runs eight rounds, each made of a forward pass and a backward pass, which gives the sixteen
// passes the stage reports. Signed 64-bit indices let the backward taps be computed as n minus an
// offset without wrapping.
std::vector<uint8_t> ReferenceScrawler2(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> w(in.size() + 1);
    std::copy(in.begin(), in.end(), w.begin() + 1);
    const auto n = static_cast<int64_t>(in.size());
    // std::nearbyint under the default rounding mode rounds ties to even. For n = 1048577,
    // 524288.5 becomes 524288; for n = 1048579, 524289.5 becomes 524290.
    const auto half = static_cast<int64_t>(std::nearbyint(static_cast<double>(n) / 2.0));
    auto mix = [&w](int64_t t, int64_t q1, int64_t q2, int64_t q3, int64_t q4, int64_t q5,
                    int64_t q6) {
        unsigned x = (unsigned{w.at(q1)} * w.at(q2) + w.at(q3)) % 256;
        unsigned y = (unsigned{w.at(q4)} * w.at(q5) + w.at(q6)) % 256;
        w.at(t) = static_cast<uint8_t>(w.at(t) ^ x ^ y);
    };
    for (int64_t r = 0; r <= 7; ++r) {
        // Each round r shifts every tap offset by a multiple of 417*r, so no two rounds read the
        // same pattern of positions.
        const int64_t s = 417 * r;
        int64_t t = 1, q1 = 2 * s + 8000, q2 = 3 * s + 24000, q3 = 4 * s + 48000,
                q4 = 5 * s + 80001, q5 = 6 * s + 120001, q6 = 7 * s + 240001;
        // The forward pass mixes positions 1 to half with taps ahead of t, which still hold the
        // previous pass's bytes. For n = 1048576 and r = 7 the farthest tap reaches 260434 +
        // 524287 = 784721, still inside the buffer.
        for (int64_t k = 0; k < half; ++k) {
            mix(t, q1, q2, q3, q4, q5, q6);
            ++t, ++q1, ++q2, ++q3, ++q4, ++q5, ++q6;
        }
        t = n, q1 = n - 2 * s - 8000, q2 = n - 3 * s - 24000, q3 = n - 4 * s - 48000,
        q4 = n - 5 * s - 80001, q5 = n - 6 * s - 120001, q6 = n - 7 * s - 240001;
        // Counts n - half + 1 steps from n down to half, so position half is mixed twice in each
        // round. For n = 1048577 that is 524290 steps covering 1048577 down to 524288.
        for (int64_t k = 0; k < n - half + 1; ++k) {
            mix(t, q1, q2, q3, q4, q5, q6);
            --t, --q1, --q2, --q3, --q4, --q5, --q6;
        }
    }
    return {w.begin() + 1, w.end()};
}

// --- TrimBuffer1 -------------------------------------------------------------

struct TrimCase {
    // Printed with each failing check so the failing row can be found.
    const char* name;
    std::vector<uint8_t> input;
    // The fold size F handed to TrimBuffer1.
    int64_t foldSize;
    std::vector<uint8_t> expected;
};

// Bytes past F are added modulo 256 onto positions 0, 1, 2 and so on, wrapping back to position 0.
// In the wrap row, 1+10+100 = 111, 2+20+100 = 122 and 3+30 = 33. In the modulo row, 200+100 = 300
// becomes 44 and 255+1 = 256 becomes 0.
TEST(TrimBuffer1, FoldsStretchesOrKeeps) {
    const std::vector<TrimCase> cases = {
        {"exactly F bytes stay untouched", {9, 8, 7, 6}, 4, {9, 8, 7, 6}},
        {"surplus is added onto the front", {1, 2, 3, 4, 10, 20}, 4, {11, 22, 3, 4}},
        {"sums wrap modulo 256", {200, 255, 100, 1}, 2, {44, 0}},
        // Longer than 2F: the fold index returns to the first byte.
        {"fold index wraps", {1, 2, 3, 10, 20, 30, 100, 100}, 3, {111, 122, 33}},
        {"one byte is repeated", {77}, 5, {77, 77, 77, 77, 77}},
        {"a short input repeats cyclically", {1, 2, 3}, 8, {1, 2, 3, 1, 2, 3, 1, 2}},
    };
    for (const TrimCase& c : cases) {
        SecureBuffer work = BufferOf(c.input);
        ASSERT_EQ(scrawler_stages::TrimBuffer1(work, c.foldSize), 0) << c.name;
        EXPECT_EQ(BytesOf(work), c.expected) << c.name;
    }
}

TEST(TrimBuffer1, MatchesTheStepwiseFoldOnLargeInputs) {
    // Several wraps with a fold size that does not divide the input length.
    const std::vector<uint8_t> input = SeededBytes(11, 1000003);
    // 1000003 bytes with F = 65537 leaves 934466 surplus bytes, so the fold index wraps fourteen
    // full times and then stops partway.
    const std::size_t f = 65537;
    std::vector<uint8_t> expected(input.begin(), input.begin() + f);
    std::size_t j = 0;
    for (std::size_t i = f; i < input.size(); ++i) {
        expected[j] = static_cast<uint8_t>(expected[j] + input[i]);
        j = (j + 1) % f;
    }
    SecureBuffer work = BufferOf(input);
    ASSERT_EQ(scrawler_stages::TrimBuffer1(work, static_cast<int64_t>(f)), 0);
    EXPECT_EQ(BytesOf(work), expected);

    // Input shorter than F is repeated cyclically. The check regenerates the seed from the same
    // arguments, which relies on SeededBytes being repeatable.
    SecureBuffer shortWork = BufferOf(SeededBytes(12, 1000));
    ASSERT_EQ(scrawler_stages::TrimBuffer1(shortWork, 123457), 0);
    const std::vector<uint8_t> seed = SeededBytes(12, 1000);
    for (std::size_t i = 0; i < shortWork.size(); ++i) {
        ASSERT_EQ(shortWork[i], seed[i % 1000]) << i;
    }
}

TEST(TrimBuffer1, RefusesAnEmptyBuffer) {
    SecureBuffer work;
    // An empty input has nothing to repeat, so it is refused and the buffer is left empty.
    EXPECT_EQ(scrawler_stages::TrimBuffer1(work, 100), err::kInputPastEnd);
    EXPECT_TRUE(work.empty());
}

// --- Scrawler1 ---------------------------------------------------------------

TEST(Scrawler1, FixedStreamStartsWithKnownBytes) {
    // On zeros the first bytes are the stream itself: states 41400001,
    // 4E488406, 3BADAC1F, 101C589C give 65, 78, 59, 16.
    std::vector<uint8_t> work(65536, 0);
    // Exactly 65536 bytes means no feedback step runs, so on zeros the output is the raw stream.
    ASSERT_EQ(scrawler_stages::Scrawler1(work), 0);
    EXPECT_EQ(work[0], 65);
    EXPECT_EQ(work[1], 78);
    EXPECT_EQ(work[2], 59);
    EXPECT_EQ(work[3], 16);
    // The same every time.
    std::vector<uint8_t> again(65536, 0);
    ASSERT_EQ(scrawler_stages::Scrawler1(again), 0);
    // The stream starts from a fixed state, so the output depends only on the input bytes.
    EXPECT_EQ(work, again);
}

TEST(Scrawler1, MatchesStepwiseAlgorithm) {
    // Lengths around the tap jumps, which come every 48001 feedback steps.
    const std::size_t sizes[] = {65536, 65537, 65536 + 48000, 65536 + 48001, 65536 + 48002,
                                 65536 + 3 * 48001 + 12345};
    // The sizes give zero and one feedback steps, 48000 steps with no jump, a jump on the last
    // step, one step after a jump, and three jumps plus a remainder.
    for (std::size_t n : sizes) {
        std::vector<uint8_t> input = SeededBytes(n, n);
        std::vector<uint8_t> work = input;
        ASSERT_EQ(scrawler_stages::Scrawler1(work), 0) << n;
        EXPECT_EQ(work, ReferenceScrawler1(input)) << n;
    }
}

TEST(Scrawler1, RefusesAShortBuffer) {
    // One byte short of the stream length; the refusal must leave every byte as it was.
    std::vector<uint8_t> tooShort(65535, 1);
    EXPECT_EQ(scrawler_stages::Scrawler1(tooShort), err::kOutOfRange);
    EXPECT_TRUE(std::all_of(tooShort.begin(), tooShort.end(), [](uint8_t b) { return b == 1; }));
}

// --- TrimBuffer2 -------------------------------------------------------------

TEST(TrimBuffer2, SmallPadOnlyCutsTheTail) {
    // With m at most kTrimExtra, no byte has to move; the input of m + kFoldExtra bytes is only
    // cut to m + kTrimExtra.
    for (int64_t m : {int64_t{0}, int64_t{1000}, kTrimExtra}) {
        const std::vector<uint8_t> input = SeededBytes(20, static_cast<std::size_t>(m + kFoldExtra));
        SecureBuffer work = BufferOf(input);
        ASSERT_EQ(scrawler_stages::TrimBuffer2(work, m), 0) << m;
        ASSERT_EQ(work.size(), static_cast<std::size_t>(m + kTrimExtra)) << m;
        EXPECT_TRUE(std::equal(work.data(), work.data() + work.size(), input.begin())) << m;
    }
}

TEST(TrimBuffer2, MovesTheBytesAfterTheFirstTenMiBToTheFront) {
    // M = 1048586: 1-based positions 10485761 .. M + 9437184 (ten bytes) move
    // to 1 .. 10; from M - 1048575 = 11 on every byte keeps its place.
    const int64_t m = kTrimExtra + 10;
    const std::vector<uint8_t> input = SeededBytes(21, static_cast<std::size_t>(m + kFoldExtra));
    SecureBuffer work = BufferOf(input);
    ASSERT_EQ(scrawler_stages::TrimBuffer2(work, m), 0);
    ASSERT_EQ(work.size(), static_cast<std::size_t>(m + kTrimExtra));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(work[i], input[10485760 + i]) << i;
    }
    EXPECT_TRUE(std::equal(work.data() + 10, work.data() + work.size(), input.begin() + 10));
}

TEST(TrimBuffer2, OverlappingMoveMatchesStepwiseCopy) {
    // With M above 11 MiB the moved range overlaps its own destination.
    const int64_t m = 12000000;
    const std::size_t n = static_cast<std::size_t>(m + kFoldExtra);
    std::vector<uint8_t> expected = SeededBytes(22, n);
    SecureBuffer work = BufferOf(expected);
    // Because the source lies after the destination, this forward loop reads each byte before any
    // write reaches it. That makes it the same as a memmove, which is the behaviour expected of
    // the stage.
    for (int64_t i = 1; i <= m - kTrimExtra; ++i) {
        expected[static_cast<std::size_t>(i - 1)] =
            expected[static_cast<std::size_t>(static_cast<int64_t>(n) - m + i - 1)];
    }
    expected.resize(static_cast<std::size_t>(m + kTrimExtra));
    ASSERT_EQ(scrawler_stages::TrimBuffer2(work, m), 0);
    EXPECT_EQ(BytesOf(work), expected);
}

TEST(TrimBuffer2, RefusesABufferTooShortForThePad) {
    // 1048675 bytes is shorter than the 1048676 the stage would have to end at for m = 100. The
    // buffer size is checked afterwards to show a refusal leaves it as it was.
    SecureBuffer work = BufferOf(SeededBytes(23, 1048576 + 99));
    EXPECT_EQ(scrawler_stages::TrimBuffer2(work, 100), err::kOutOfRange);
    EXPECT_EQ(scrawler_stages::TrimBuffer2(work, -1), err::kOutOfRange);
    EXPECT_EQ(work.size(), 1048576u + 99);
}

// --- Scrawler2 ---------------------------------------------------------------

TEST(Scrawler2, MatchesStepwiseAlgorithm) {
    // Even length; odd length whose half rounds down to even; odd length whose
    // half rounds up to even.
    for (std::size_t n : {std::size_t{1048576}, std::size_t{1048577}, std::size_t{1048579}}) {
        std::vector<uint8_t> input = SeededBytes(n, n);
        std::vector<uint8_t> work = input;
        int passes = 0;
        // The callback fires once per pass, so sixteen calls means eight rounds, each forward and
        // back.
        ASSERT_EQ(scrawler_stages::Scrawler2(work, [&passes] { ++passes; }), 0) << n;
        EXPECT_EQ(passes, 16);
        EXPECT_EQ(work, ReferenceScrawler2(input)) << n;
    }
}

TEST(Scrawler2, RefusesAShortBuffer) {
    std::vector<uint8_t> work(1048575, 3);
    // One byte below 1048576 is refused before any pass runs, and an empty callback is accepted.
    EXPECT_EQ(scrawler_stages::Scrawler2(work, {}), err::kOutOfRange);
    EXPECT_TRUE(std::all_of(work.begin(), work.end(), [](uint8_t b) { return b == 3; }));
}

// --- cPADscrawler ------------------------------------------------------------

// Records what a run shows and how long it would pause, without sleeping.
class RecordingDisplay final : public ProgressDisplay {
public:
    void ShowPercent(int32_t percent) override { shown.push_back(percent); }
    void Pause(std::chrono::milliseconds duration) override {
        pauses.push_back(static_cast<int>(duration.count()));
    }
    std::vector<int32_t> shown;
    std::vector<int> pauses;
};

// scrawler_ is declared after pad_, so it is built after, and destroyed before, the buffer it
// delivers into.
class ScrawlerTest : public ::testing::Test {
protected:
    static constexpr int64_t kPad = 4096;

    ScrawlerTest() : pad_(kPad, 0) {
        scrawler_.SetTarget(pad_);
        scrawler_.PadSize(kPad);
    }

    // Uses EXPECT rather than ASSERT so that a failing step still lets the remaining steps run.
    // Returns a copy of the pad after delivery.
    std::vector<uint8_t> ScrawlFile(const std::filesystem::path& path) {
        EXPECT_EQ(scrawler_.Load(path, false), 0);
        EXPECT_EQ(scrawler_.Process(), 0);
        EXPECT_EQ(scrawler_.Deliver(), 0);
        return pad_;
    }

    TempDir dir_;
    std::vector<uint8_t> pad_;
    cPADscrawler scrawler_;
};

// FoldSize follows PadSize as PadSize + 10485760. Setters given -1 or kMaxPadSize + 1 leave both
// values unchanged.
TEST_F(ScrawlerTest, PadSizeSetsFoldSizeAndIgnoresOutOfRange) {
    cPADscrawler s;
    s.PadSize(3293184);
    EXPECT_EQ(s.PadSize(), 3293184);
    EXPECT_EQ(s.FoldSize(), 3293184 + 10485760);
    s.PadSize(-1);
    s.PadSize(cPADscrawler::kMaxPadSize + 1);
    EXPECT_EQ(s.PadSize(), 3293184);
    EXPECT_EQ(s.FoldSize(), 3293184 + 10485760);
}

TEST_F(ScrawlerTest, KnownAnswer) {
    // Pinned output for a fixed input: any change to the mixing shows here.
    WriteBytes(dir_ / "in.bin", SeededBytes(2024, 5000));
    std::vector<uint8_t> out = ScrawlFile(dir_ / "in.bin");
    const std::vector<uint8_t> first16(out.begin(), out.begin() + 16);
    const std::vector<uint8_t> expectedFirst16 = {3,   74, 48,  113, 39, 207, 69, 243,
                                                  160, 28, 190, 244, 10, 39,  39, 57};
    EXPECT_EQ(first16, expectedFirst16);
    // A checksum that also sees where each byte sits.
    uint64_t weighted = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Weights are 1-based positions, so swapping two unequal bytes changes this sum while the
        // plain sum stays the same.
        weighted += (i + 1) * out[i];
    }
    EXPECT_EQ(std::accumulate(out.begin(), out.end(), uint64_t{0}), 527388u);
    EXPECT_EQ(weighted, 1077583164u);
}

TEST_F(ScrawlerTest, SameFileAndSizeGiveTheSamePad) {
    WriteBytes(dir_ / "a.bin", SeededBytes(1, 70000));
    std::vector<uint8_t> first = ScrawlFile(dir_ / "a.bin");
    // A second full cycle on the same object gives the same pad, so nothing from the first run
    // carries over.
    std::vector<uint8_t> second = ScrawlFile(dir_ / "a.bin");
    EXPECT_EQ(first, second);
    // One changed input byte changes the result.
    std::vector<uint8_t> changed = SeededBytes(1, 70000);
    changed[12345] ^= 1;
    WriteBytes(dir_ / "b.bin", changed);
    EXPECT_NE(ScrawlFile(dir_ / "b.bin"), first);
}

TEST_F(ScrawlerTest, LifecycleFlagsAndProgress) {
    WriteBytes(dir_ / "in.bin", SeededBytes(3, 1000));
    RecordingDisplay display;
    EXPECT_FALSE(scrawler_.IsStarted());
    ASSERT_EQ(scrawler_.Load(dir_ / "in.bin", false, &display), 0);
    EXPECT_FALSE(scrawler_.IsStarted());
    EXPECT_FALSE(scrawler_.IsDone());
    EXPECT_EQ(scrawler_.Percent(), 0);
    ASSERT_EQ(scrawler_.Process(), 0);
    EXPECT_TRUE(scrawler_.IsStarted());
    EXPECT_TRUE(scrawler_.IsDone());
    EXPECT_EQ(scrawler_.Percent(), 98);

    // The trace is 5, 30 and 32 with 250 ms pauses, then sixteen 4-point steps from 36 to 96 with
    // 150 ms pauses, then 98 with 250 ms.
    std::vector<int32_t> expectedShown = {5, 30, 32};
    std::vector<int> expectedPauses = {250, 250, 250};
    for (int32_t p = 36; p <= 96; p += 4) {
        expectedShown.push_back(p);
        expectedPauses.push_back(150);
    }
    expectedShown.push_back(98);
    expectedPauses.push_back(250);
    EXPECT_EQ(display.shown, expectedShown);
    EXPECT_EQ(display.pauses, expectedPauses);

    // A second Process does nothing at all.
    ASSERT_EQ(scrawler_.Process(), 0);
    // The second Process makes no display calls at all.
    EXPECT_EQ(display.shown.size(), expectedShown.size());

    ASSERT_EQ(scrawler_.Deliver(), 0);
    // Deliver completes the count at 100 and releases the work buffer.
    EXPECT_EQ(scrawler_.Percent(), 100);
    // The work buffer is gone: a second Deliver has nothing to give.
    EXPECT_EQ(scrawler_.Deliver(), err::kIllegalCall);

    // Loading again (keeping the display) restarts the cycle.
    ASSERT_EQ(scrawler_.Load(dir_ / "in.bin", false), 0);
    EXPECT_FALSE(scrawler_.IsStarted());
    EXPECT_EQ(scrawler_.Percent(), 0);
    ASSERT_EQ(scrawler_.Process(), 0);
    // The count doubling shows that the display given to the first Load is still used after a Load
    // without one.
    EXPECT_EQ(display.shown.size(), 2 * expectedShown.size());
}

TEST(ProgressDisplay, PercentLabelText) {
    // PercentText appends a percent sign to the number with no padding.
    EXPECT_EQ(PercentText(0), "0%");
    EXPECT_EQ(PercentText(32), "32%");
    EXPECT_EQ(PercentText(100), "100%");
}

TEST_F(ScrawlerTest, ProcessTwiceMixesOnce) {
    WriteBytes(dir_ / "in.bin", SeededBytes(4, 3000));
    std::vector<uint8_t> once = ScrawlFile(dir_ / "in.bin");
    ASSERT_EQ(scrawler_.Load(dir_ / "in.bin", false), 0);
    ASSERT_EQ(scrawler_.Process(), 0);
    ASSERT_EQ(scrawler_.Process(), 0);
    ASSERT_EQ(scrawler_.Deliver(), 0);
    // The second Process must leave the already mixed bytes alone, so the pad equals one run's
    // output.
    EXPECT_EQ(pad_, once);
}

TEST_F(ScrawlerTest, DeliverRefusesUnprocessedBytes) {
    WriteBytes(dir_ / "in.bin", SeededBytes(5, 10000));
    ASSERT_EQ(scrawler_.Load(dir_ / "in.bin", false), 0);
    EXPECT_EQ(scrawler_.Deliver(), err::kIllegalCall);
    // A refused Deliver writes nothing into the target.
    EXPECT_TRUE(std::all_of(pad_.begin(), pad_.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ScrawlerTest, BadInputFiles) {
    EXPECT_EQ(scrawler_.Load(dir_ / "missing.bin", false), err::kFileNotFound);
    // A directory is reported the same as a missing file.
    EXPECT_EQ(scrawler_.Load(dir_.path(), false), err::kFileNotFound);

    // An empty file would become fixed, guessable bytes.
    WriteBytes(dir_ / "empty.bin", std::vector<uint8_t>{});
    EXPECT_EQ(scrawler_.Load(dir_ / "empty.bin", false), err::kInputPastEnd);

    // A sparse file: sized without using the disk.
    WriteBytes(dir_ / "big.bin", std::vector<uint8_t>{1});
    std::filesystem::resize_file(dir_ / "big.bin", cPADscrawler::kMaxInputSize + 1);
    // The size is checked before reading, so a sparse file larger than kMaxInputSize is refused
    // without real disk use.
    EXPECT_EQ(scrawler_.Load(dir_ / "big.bin", false), err::kOutOfMemory);

    // A failed Load leaves nothing that Process could turn into key material.
    EXPECT_EQ(scrawler_.Process(), err::kInputPastEnd);
    EXPECT_FALSE(scrawler_.IsDone());
    EXPECT_EQ(scrawler_.Deliver(), err::kIllegalCall);
}

TEST_F(ScrawlerTest, InputOfExactlyTheLimitIsAccepted) {
    // All zeros: the limit itself is allowed, only one byte more is refused.
    WriteBytes(dir_ / "limit.bin", std::vector<uint8_t>{0});
    // resize_file fills the extended file with zeros, giving a file of exactly kMaxInputSize
    // bytes.
    std::filesystem::resize_file(dir_ / "limit.bin", cPADscrawler::kMaxInputSize);
    EXPECT_EQ(scrawler_.Load(dir_ / "limit.bin", false), 0);
}

TEST_F(ScrawlerTest, NoTargetOrNoSizeDoesNothing) {
    WriteBytes(dir_ / "in.bin", SeededBytes(6, 100));
    cPADscrawler noTarget;
    noTarget.PadSize(100);
    // Without a target, Load returns 0 even for a missing file, showing it returns before touching
    // the file.
    EXPECT_EQ(noTarget.Load(dir_ / "missing", false), 0);
    EXPECT_EQ(noTarget.Deliver(), 0);
    EXPECT_EQ(noTarget.Run(dir_ / "missing", false, dir_ / "out", true), 0);
    // With no target there is nothing to write, so WriteResult refuses the call.
    EXPECT_EQ(noTarget.WriteResult(dir_ / "out", true), err::kIllegalCall);

    cPADscrawler noSize;
    noSize.SetTarget(pad_);
    EXPECT_EQ(noSize.Load(dir_ / "missing", false), 0);
    EXPECT_EQ(noSize.Deliver(), 0);
    EXPECT_FALSE(FileExists(dir_ / "out"));
}

TEST_F(ScrawlerTest, TargetSmallerThanThePadIsRefused) {
    WriteBytes(dir_ / "in.bin", SeededBytes(7, 100));
    std::vector<uint8_t> small(kPad - 1, 0);
    cPADscrawler s;
    s.SetTarget(small.data(), small.size());
    s.PadSize(kPad);
    // A target one byte short of the pad is refused by Load, Run and WriteResult alike.
    EXPECT_EQ(s.Load(dir_ / "in.bin", false), err::kOutOfRange);
    EXPECT_EQ(s.Run(dir_ / "in.bin", false, dir_ / "out", true), err::kOutOfRange);
    EXPECT_EQ(s.WriteResult(dir_ / "out", true), err::kOutOfRange);
    EXPECT_FALSE(FileExists(dir_ / "out"));
}

TEST_F(ScrawlerTest, StageDumpsHaveTheStageSizes) {
    // A one-byte input: the stretched stage is that byte F times over.
    WriteBytes(dir_ / "one.bin", std::vector<uint8_t>{0xA7});
    WriteBytes(dir_ / "04 (Scrawler2).dat", std::vector<uint8_t>{1, 2, 3});  // older dump
    ScopedCurrentDir cwd(dir_.path());
    // The true flag makes each stage write a dump into the current directory, which is why cwd is
    // switched to the temporary folder.
    ASSERT_EQ(scrawler_.Load("one.bin", true), 0);
    ASSERT_EQ(scrawler_.Process(), 0);
    ASSERT_EQ(scrawler_.Deliver(), 0);

    const auto f = static_cast<uintmax_t>(kPad + kFoldExtra);
    const auto t = static_cast<uintmax_t>(kPad + kTrimExtra);
    // The first dump holds the 1-byte input. The two fold-size dumps come after TrimBuffer1 and
    // Scrawler1, and the two trimmed dumps after TrimBuffer2 and Scrawler2.
    const uintmax_t sizes[] = {1, f, f, t, t};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::filesystem::file_size(dir_ / cPADscrawler::kStageDumpNames[i]), sizes[i])
            << cPADscrawler::kStageDumpNames[i];
    }
    const std::vector<uint8_t> stretched = ReadBytes(dir_ / "01 (TrimBuffer1).dat");
    EXPECT_TRUE(std::all_of(stretched.begin(), stretched.end(), [](uint8_t b) { return b == 0xA7; }));
    // The delivered bytes are the front of the last stage.
    const std::vector<uint8_t> last = ReadBytes(dir_ / "04 (Scrawler2).dat");
    // The stale 3-byte dump was replaced, since its new content starts with the delivered pad.
    EXPECT_TRUE(std::equal(pad_.begin(), pad_.end(), last.begin()));
    EXPECT_EQ(ListNames(dir_.path()).size(), 6u);  // five dumps and the input, nothing stray
}

TEST_F(ScrawlerTest, FailedDumpFailsTheRun) {
    WriteBytes(dir_ / "in.bin", SeededBytes(8, 500));
    // A folder where a dump file should go cannot be replaced by it.
    std::filesystem::create_directory(dir_ / "02 (Scrawler1).dat");
    ScopedCurrentDir cwd(dir_.path());
    ASSERT_EQ(scrawler_.Load("in.bin", true), 0);
    // A failed dump fails Process and leaves nothing deliverable.
    EXPECT_NE(scrawler_.Process(), 0);
    EXPECT_FALSE(scrawler_.IsDone());
    EXPECT_EQ(scrawler_.Deliver(), err::kIllegalCall);
}

TEST_F(ScrawlerTest, RunWritesWhatDeliverGives) {
    WriteBytes(dir_ / "in.bin", SeededBytes(9, 20000));
    const std::vector<uint8_t> delivered = ScrawlFile(dir_ / "in.bin");

    std::vector<uint8_t> target(kPad, 0);
    cPADscrawler runner;
    runner.SetTarget(target);
    runner.PadSize(kPad);
    // Run chains Load, Process, Deliver and writing the file; both the target and the file match a
    // separate cycle.
    ASSERT_EQ(runner.Run(dir_ / "in.bin", false, dir_ / "out.pad", false), 0);
    EXPECT_EQ(target, delivered);
    EXPECT_EQ(ReadBytes(dir_ / "out.pad"), delivered);
    EXPECT_EQ(runner.Percent(), 64);  // only the sixteen passes count

    // An existing output without overwrite: 58 and the file stays as it is.
    WriteBytes(dir_ / "keep.pad", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(runner.Run(dir_ / "in.bin", false, dir_ / "keep.pad", false), err::kFileExists);
    EXPECT_EQ(ReadBytes(dir_ / "keep.pad"), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(runner.Run(dir_ / "in.bin", false, dir_ / "keep.pad", true), 0);
    EXPECT_EQ(ReadBytes(dir_ / "keep.pad"), delivered);

    // A failed Load stops Run before any output file is created.
    EXPECT_EQ(runner.Run(dir_ / "missing.bin", false, dir_ / "never.pad", true),
              err::kFileNotFound);
    EXPECT_FALSE(FileExists(dir_ / "never.pad"));
}

TEST_F(ScrawlerTest, WriteResultRefusesOrReplacesAnExistingFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows reports a missing folder as 76 where POSIX says 53";
#endif
    // WriteResult writes whatever the target holds, so these bytes (i*7 modulo 256, e.g. 40 gives
    // 24) need no Process.
    for (std::size_t i = 0; i < pad_.size(); ++i) {
        pad_[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(scrawler_.WriteResult(dir_ / "new.pad", false), 0);
    EXPECT_EQ(ReadBytes(dir_ / "new.pad"), pad_);

    WriteBytes(dir_ / "old.pad", std::vector<uint8_t>{5, 5});
    EXPECT_EQ(scrawler_.WriteResult(dir_ / "old.pad", false), err::kFileExists);
    EXPECT_EQ(ReadBytes(dir_ / "old.pad"), (std::vector<uint8_t>{5, 5}));
    ASSERT_EQ(scrawler_.WriteResult(dir_ / "old.pad", true), 0);
    EXPECT_EQ(ReadBytes(dir_ / "old.pad"), pad_);

    // A missing parent folder gives kFileNotFound, and the folder listing shows no partial file
    // was left.
    EXPECT_EQ(scrawler_.WriteResult(dir_ / "no" / "such.pad", true), err::kFileNotFound);
    EXPECT_EQ(ListNames(dir_.path()), (std::vector<std::string>{"new.pad", "old.pad"}));
}

}  // namespace
}  // namespace keymill
