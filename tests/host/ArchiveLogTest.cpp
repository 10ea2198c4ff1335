/*
 * Checks the archive log format: a month-day-year prefix from a LocalTime, and the log path
 * derived from the archive folder. ArchiveLogText collects prefixed lines whose Text() is one
 * block, and AppendLog writes that block to the end of the file as UTF-16LE with CR LF line ends.
 * Open and write failures come back as status codes, and a failed write leaves the earlier bytes
 * as they were.
 */
#include <gtest/gtest.h>

#include "host/ArchiveLog.h"
#include "platform/File.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::FixedClock;
using test::kStamp;
using test::ReadBytes;
using test::TempDir;
using test::Widened;

TEST(ArchiveLog, PrefixIsMonthDayYearAndTwentyFourHourTime) {
    // LocalTime fields run year, month, day, hour, minute, second and then one more. That last
    // field (999, 0 or 321) never appears in the prefix.
    struct Case {
        LocalTime time;
        const char* prefix;
    } cases[] = {
        {{2026, 3, 27, 14, 5, 9, 999}, "03-27-2026, 14:05:09; KEYMILL"},
        {{2026, 1, 1, 0, 0, 0, 0}, "01-01-2026, 00:00:00; KEYMILL"},
        {{1999, 12, 31, 23, 59, 59, 0}, "12-31-1999, 23:59:59; KEYMILL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveLogPrefix(c.time), c.prefix);
    }
}

TEST(ArchiveLog, LogLiesBesideTheArchiveFolder) {
    // No, one or two trailing separators all give the same log path and the same stripped folder.
    for (const char* archive : {"/h/archive/", "/h/archive//", "/h/archive"}) {
        EXPECT_EQ(ArchiveLogPath(archive), std::filesystem::path("/h/archive.log")) << archive;
        EXPECT_EQ(WithoutTrailingSeparators(archive), std::filesystem::path("/h/archive"));
    }
    // Stripping separators from the root leaves an empty path.
    EXPECT_EQ(WithoutTrailingSeparators("/"), std::filesystem::path());
}

TEST(ArchiveLog, EachAppendIsOneBlockFollowedByAnEmptyLine) {
    TempDir dir;
    const auto log = dir / "archive.log";
    ArchiveLogText first(FixedClock());
    first.Add("; one");
    first.Add("; two");
    ASSERT_EQ(AppendLog(log, first.Text()), 0);
    const std::vector<uint8_t> block =
        Widened(kStamp + "; one\r\n" + kStamp + "; two\r\n" + "\r\n");
    EXPECT_EQ(ReadBytes(log), block);  // no byte-order mark, CR LF as UTF-16 units

    ArchiveLogText second(FixedClock());
    second.Add("; three");
    // The second block goes after the first; the file is not rewritten.
    ASSERT_EQ(AppendLog(log, second.Text()), 0);
    std::vector<uint8_t> both = block;
    const std::vector<uint8_t> more = Widened(kStamp + "; three\r\n\r\n");
    both.insert(both.end(), more.begin(), more.end());
    EXPECT_EQ(ReadBytes(log), both);
}

TEST(ArchiveLog, NonAsciiPathsAreWrittenAsUtf16) {
    TempDir dir;
    const auto log = dir / "archive.log";
    // The input is UTF-8, and each of its two characters becomes one 16-bit unit. The written
    // bytes end with CR LF even though the text passed in has none.
    ASSERT_EQ(AppendLog(log, "\xC3\xA4\xE2\x82\xAC"), 0);  // "ä€"
    EXPECT_EQ(ReadBytes(log),
              (std::vector<uint8_t>{0xE4, 0x00, 0xAC, 0x20, '\r', 0, '\n', 0}));
}

TEST(ArchiveLog, OpenFailuresAreReported) {
    TempDir dir;
    std::filesystem::create_directory(dir / "archive.log");
    // A directory at the log path and a missing parent folder give different statuses.
    EXPECT_EQ(AppendLog(dir / "archive.log", "x\r\n"), err::kPathFileAccess);
    EXPECT_EQ(AppendLog(dir / "missing" / "archive.log", "x\r\n"), err::kFileNotFound);
}

TEST(ArchiveLog, FailedWriteLeavesTheOldEntriesAsTheyWere) {
    TempDir dir;
    const auto log = dir / "archive.log";
    ArchiveLogText old(FixedClock());
    old.Add("; kept");
    ASSERT_EQ(AppendLog(log, old.Text()), 0);
    const std::vector<uint8_t> before = ReadBytes(log);

    ArchiveLogText big(FixedClock());
    // Two hundred lines of more than 80 characters each come to far more than 4096 bytes once
    // written as UTF-16.
    for (int i = 0; i < 200; ++i) {
        big.Add("; a line long enough to grow the block past the limit");
    }
    Status s = 0;
    {
        // The size limit holds only inside this block; it is lifted before the file is read back.
        test::FileSizeLimit limit(4096);
        s = AppendLog(log, big.Text());
    }
    EXPECT_EQ(s, err::kDiskFull);
    // The old block is intact and no partial block was left behind.
    EXPECT_EQ(ReadBytes(log), before);
}

}  // namespace
}  // namespace keymill
