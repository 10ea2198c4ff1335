// The stop step's chain, one row per verdict: what it returns, what message
// parts go with it, and what it leaves on disk.
#include <gtest/gtest.h>

#include <vector>

#include "app/PadCheck.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

// The size handed to the check. Each row's buffer has this many bytes, except the short row, which
// has one byte less.
constexpr int64_t kPadSize = 1097728;
constexpr int32_t kWholePad = 1102;  // the writer's Variant 2: the file becomes the buffer

enum class Content { kRandom, kZeros };

// For each row, one buffer and one target are set up, CheckAndWritePad runs once, and every field
// of its result is compared with the row.
TEST(PadCheckTest, OneRowPerVerdict) {
    struct Row {
        const char* name;
        Content content;
        std::size_t bufferSize;
        bool mix;
        bool missingFolder;
        PadVerdict verdict;
        bool statusNegative;  // the analyzer's verdicts are negative, system errors positive
        Msg message;
        bool numbered;
        bool systemError;
        bool targetFirst;
    };
    // Zeros are refused at one of two stages. With mix on, the row expects kPreliminaryRefused
    // with kBadPreliminary; without mix, it expects kFinalRefused with kBadDistribution. Both are
    // numbered and carry a negative status. The short buffer gives kIncomplete with no message but
    // with the system-error flag set. A missing folder names the target first.
    const Row rows[] = {
        {"random bytes", Content::kRandom, kPadSize, false, false, PadVerdict::kWritten, false,
         Msg::kNone, false, false, false},
        {"noise, mixed", Content::kRandom, kPadSize, true, false, PadVerdict::kWritten, false,
         Msg::kNone, false, false, false},
        {"short buffer", Content::kRandom, kPadSize - 1, false, false, PadVerdict::kIncomplete,
         false, Msg::kNone, false, true, false},
        {"flat noise", Content::kZeros, kPadSize, true, false, PadVerdict::kPreliminaryRefused,
         true, Msg::kBadPreliminary, true, false, false},
        {"flat bytes", Content::kZeros, kPadSize, false, false, PadVerdict::kFinalRefused, true,
         Msg::kBadDistribution, true, false, false},
        {"no folder", Content::kRandom, kPadSize, false, true, PadVerdict::kWriteFailed, false,
         Msg::kCantSave, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        // Seed 21 produces the same bytes in every run, so a failure can be repeated exactly.
        std::vector<uint8_t> pad = row.content == Content::kRandom
                                       ? test::SeededBytes(21, row.bufferSize)
                                       : std::vector<uint8_t>(row.bufferSize, 0);
        // Kept to tell whether mixing changed the buffer in place.
        const std::vector<uint8_t> before = pad;
        // In the missing-folder row the content is random, so only the write itself can fail.
        const std::filesystem::path target =
            row.missingFolder ? dir / "missing" / "PAD" : dir / "PAD";
        cPADanalyzer analyzer;
        cVelHash hash;
        const PadCheckResult r = CheckAndWritePad({.pad = pad,
                                                   .padSize = kPadSize,
                                                   .mix = row.mix,
                                                   .target = target,
                                                   .sizeOption = kWholePad,
                                                   .write = {}},
                                                  analyzer, hash);

        EXPECT_EQ(r.verdict, row.verdict);
        EXPECT_EQ(r.Written(), row.verdict == PadVerdict::kWritten);
        if (row.verdict == PadVerdict::kWritten) {
            EXPECT_EQ(r.status, err::kOk);
        } else {
            EXPECT_EQ(r.status < 0, row.statusNegative) << r.status;
            EXPECT_NE(r.status, err::kOk);
        }
        EXPECT_EQ(r.message, row.message);
        EXPECT_EQ(r.numbered, row.numbered);
        EXPECT_EQ(r.systemError, row.systemError);
        EXPECT_EQ(r.targetFirst, row.targetFirst);
        // Mixing is expected to report kOk in every row, including rows that do not mix.
        EXPECT_EQ(r.mixingStatus, err::kOk);
        if (row.verdict == PadVerdict::kIncomplete) {
            EXPECT_EQ(r.status, err::kIllegalCall);
        }

        // Only a written PAD leaves a file, and it holds the (mixed) buffer.
        if (r.Written()) {
            // The file must equal the buffer as it stands after the call. The buffer differs from
            // its original exactly when mix was on.
            EXPECT_EQ(test::ReadBytes(target), pad);
            EXPECT_EQ(pad != before, row.mix);
        } else if (!row.missingFolder) {
            // A refused row must leave the folder empty, with no partial or temporary file. The
            // missing-folder row has no folder to look into.
            EXPECT_TRUE(test::ListNames(dir.path()).empty());
        }
    }
}

}  // namespace
}  // namespace keymill
