/*
 * Checks how a raw random file is read into a PAD buffer. ReadRawFile copies exactly the first
 * PAD-size bytes of a file that is large enough. When it refuses a file, it zeroes the buffer and
 * leaves the file unchanged. CheckRandomFile reads the same way and then adds the analyzer's
 * verdict on the bytes it read. Each test writes its input into a temporary directory through the
 * fixture's Write helper.
 */
#include "sources/RandomFile.h"

#include <gtest/gtest.h>

#include <vector>

#include "keymaterial/PadAnalyzer.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

constexpr std::size_t kPad = 65536;

class RandomFileTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / "random.bin";
        test::WriteBytes(path, bytes);
        return path;
    }

    test::TempDir dir_;
    // Filled with 0xEE, so a buffer zeroed by a refusal can be told apart from one that was never
    // touched.
    std::vector<uint8_t> pad_ = std::vector<uint8_t>(kPad, 0xEE);
};

TEST_F(RandomFileTest, TakesExactlyTheFirstPadSizeBytes) {
    // One size equals the PAD and one is ten times it. Each size is also used as the seed, so the
    // two contents differ.
    for (std::size_t size : {kPad, 10 * kPad}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> content = test::SeededBytes(size, size);
        ASSERT_EQ(ReadRawFile(Write(content), pad_), 0);
        EXPECT_TRUE(std::equal(pad_.begin(), pad_.end(), content.begin()));
    }
}

TEST_F(RandomFileTest, RefusalsLeaveThePadEmptyAndTheFileAlone) {
    // One byte short of the PAD, which gives kTooSmall.
    const std::vector<uint8_t> content = test::SeededBytes(1, kPad - 1);
    const auto path = Write(content);
    EXPECT_EQ(ReadRawFile(path, pad_), randomfile::kTooSmall);
    EXPECT_EQ(pad_, std::vector<uint8_t>(kPad, 0));
    EXPECT_EQ(test::ReadBytes(path), content);

    // Refilled because the refusal above zeroed it; without this, the zero check after the
    // missing-file call would pass on its own.
    pad_.assign(kPad, 0xEE);
    EXPECT_EQ(ReadRawFile(dir_ / "missing", pad_), err::kFileNotFound);
    EXPECT_EQ(pad_, std::vector<uint8_t>(kPad, 0));
    // A directory gives its own code, distinct from the one for a missing path.
    EXPECT_EQ(ReadRawFile(dir_.path(), pad_), err::kPathFileAccess);
}

TEST_F(RandomFileTest, CheckRandomFileVerdicts) {
    cPADanalyzer analyzer;
    EXPECT_EQ(CheckRandomFile(Write(test::SeededBytes(3, kPad)), pad_, analyzer), 0);
    // A file of zero bytes is read, then refused by the final check (mean).
    EXPECT_EQ(CheckRandomFile(Write(std::vector<uint8_t>(kPad, 0)), pad_, analyzer),
              cPADanalyzer::kBadMean);
    // This file is one byte short of the PAD, so it is refused on size before any analysis, unlike
    // the full-size zero file above.
    EXPECT_EQ(CheckRandomFile(Write(std::vector<uint8_t>(kPad - 1, 0)), pad_, analyzer),
              randomfile::kTooSmall);
    // No PAD to fill: the analysis cannot run.
    EXPECT_EQ(CheckRandomFile(Write({1, 2, 3}), std::span<uint8_t>(), analyzer),
              randomfile::kAnalysisFailed);
}

}  // namespace
}  // namespace keymill
