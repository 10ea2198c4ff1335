/*
 * Tests file hashing. A C_FILE_SHA256_DATA view is attached to three caller-owned arrays (paths,
 * checksums and statuses) over an inclusive index range. C_FILE_SHA256_MAIN walks that range and
 * writes each file's digest text, or an errno status, back through the view. A run is started with
 * Start and awaited with WaitWhileRunning. Progress is read through FilesProcessed, CurrentIndex,
 * BytesDone and Percent, measured against the total set beforehand with SetTotalBytes. An entry
 * whose status is nonzero before the run is left alone, and a cancel request ends the walk after
 * the file in progress.
 */
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "keymaterial/FileSha256.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::SeededBytes;
using test::TempDir;
using test::WriteBytes;

// The reference digest comes from the buffer hasher, so each file's result is compared with a hash
// of the same bytes held in memory.
std::string BufferDigest(std::span<const uint8_t> data) {
    C_BUFFER_SHA256 hasher;
    std::array<uint8_t, kSha256DigestSize> digest{};
    hasher.Reset();
    EXPECT_EQ(hasher.HashBuffer(data, digest), err::kOk);
    return C_BUFFER_SHA256::DigestText(digest);
}

// The three caller-owned arrays the job list views.
struct Jobs {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> checksums;
    std::vector<int32_t> statuses;

    void Add(const std::filesystem::path& path, std::string checksum = {}, int32_t status = 0) {
        paths.push_back(path);
        checksums.push_back(std::move(checksum));
        statuses.push_back(status);
    }
    // lo and hi are inclusive. If Attach refuses the range, the expectation fails and the returned
    // view stays unattached.
    C_FILE_SHA256_DATA View(int32_t lo, int32_t hi) {
        C_FILE_SHA256_DATA data;
        EXPECT_EQ(data.Attach(paths, checksums, statuses, lo, hi), err::kOk);
        return data;
    }
    // The whole list, from 0 to size - 1. For example, the nine entries of the first test give
    // 0..8.
    C_FILE_SHA256_DATA View() { return View(0, static_cast<int32_t>(paths.size()) - 1); }
};

// nullptr is passed to WaitWhileRunning here, and the worker must have stopped by the time it
// returns.
void RunToEnd(C_FILE_SHA256_MAIN& worker) {
    ASSERT_EQ(worker.Start(), err::kOk);
    worker.WaitWhileRunning(nullptr);
    EXPECT_FALSE(worker.Running());
}

TEST(FileSha256, HashesEveryFileWithEveryRoutine) {
    TempDir dir;
    // Lengths around the 32768-byte chunks and the 64-byte blocks.
    const std::vector<std::size_t> sizes = {0, 3, 55, 64, 32768, 32768 + 56, 2 * 32768, 100000};
    std::vector<std::vector<uint8_t>> contents;
    Jobs jobs;
    int64_t total = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        contents.push_back(SeededBytes(k + 1, sizes[k]));
        // Each entry starts as "stale", so an entry the worker never wrote would still show that
        // text.
        jobs.Add(dir / ("f" + std::to_string(k)), "stale");
        WriteBytes(jobs.paths.back(), contents.back());
        total += static_cast<int64_t>(sizes[k]);
    }
    test::WriteText(dir / "abc", "abc");
    jobs.Add(dir / "abc");

    for (Sha256Routine routine : AvailableSha256Routines()) {
        SCOPED_TRACE(std::string(Sha256RoutineName(routine)));
        // Statuses are cleared for each routine because a nonzero status from an earlier run would
        // make the worker skip that entry.
        std::fill(jobs.statuses.begin(), jobs.statuses.end(), 0);
        C_FILE_SHA256_MAIN worker;
        ASSERT_EQ(worker.SelectRoutine(routine), err::kOk);
        worker.SetJobList(jobs.View());
        // The total includes the 3 bytes of the "abc" file added last.
        worker.SetTotalBytes(total + 3);
        RunToEnd(worker);

        for (std::size_t k = 0; k < sizes.size(); ++k) {
            EXPECT_EQ(jobs.statuses[k], 0) << sizes[k];
            EXPECT_EQ(jobs.checksums[k], BufferDigest(contents[k])) << sizes[k];
        }
        EXPECT_EQ(jobs.statuses.back(), 0);
        EXPECT_EQ(jobs.checksums.back(),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(worker.FilesProcessed(), static_cast<int32_t>(jobs.paths.size()));
        // After the run, CurrentIndex stays at the last index walked, 8 here.
        EXPECT_EQ(worker.CurrentIndex(), static_cast<int32_t>(jobs.paths.size()) - 1);
        EXPECT_EQ(worker.BytesDone(), total + 3);
        EXPECT_EQ(worker.Percent(), 100);
    }
}

TEST(FileSha256, FailuresAndSkippedEntries) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: its failures are made with POSIX permissions and errno codes";
#endif
    TempDir dir;
    const std::vector<uint8_t> bytes = SeededBytes(7, 5000);
    WriteBytes(dir / "good", bytes);
    Jobs jobs;
    // The missing file makes the worker write ENOENT and empty the checksum.
    jobs.Add(dir / "missing", "stale");
    jobs.Add(dir / "good", "kept", 53);  // a failure found earlier: left untouched
    jobs.Add(dir.path(), "stale");        // a folder cannot be read as a file
    jobs.Add(dir / "good");

    C_FILE_SHA256_MAIN worker;
    worker.SetJobList(jobs.View());
    worker.SetTotalBytes(static_cast<int64_t>(bytes.size()));
    RunToEnd(worker);

    EXPECT_EQ(jobs.statuses[0], ENOENT);  // the system's own code, 2
    EXPECT_EQ(jobs.statuses[0], 2);
    EXPECT_EQ(jobs.checksums[0], "");
    EXPECT_EQ(jobs.statuses[1], 53);
    EXPECT_EQ(jobs.checksums[1], "kept");
    // The directory is reported as EISDIR, and its "stale" checksum is emptied as well.
    EXPECT_EQ(jobs.statuses[2], EISDIR);
    EXPECT_EQ(jobs.checksums[2], "");
    EXPECT_EQ(jobs.statuses[3], 0);
    EXPECT_EQ(jobs.checksums[3], BufferDigest(bytes));
    // Three of the four entries are counted. The two failures count, but the entry that already
    // had status 53 does not.
    EXPECT_EQ(worker.FilesProcessed(), 3);
    EXPECT_EQ(worker.Percent(), 100);
}

TEST(FileSha256, OnlyTheAttachedRangeIsHashed) {
    TempDir dir;
    Jobs jobs;
    for (int k = 0; k < 4; ++k) {
        test::WriteText(dir / std::to_string(k), std::string(10 * (k + 1), 'x'));
        jobs.Add(dir / std::to_string(k), "outside");
    }
    C_FILE_SHA256_MAIN worker;
    worker.SetJobList(jobs.View(1, 2));
    // Entries 1 and 2 hold 20 and 30 characters.
    worker.SetTotalBytes(20 + 30);
    RunToEnd(worker);

    EXPECT_EQ(jobs.checksums[0], "outside");
    EXPECT_EQ(jobs.checksums[3], "outside");
    EXPECT_EQ(jobs.checksums[1].size(), 64u);
    EXPECT_EQ(jobs.checksums[2].size(), 64u);
    EXPECT_EQ(worker.FilesProcessed(), 2);
    // CurrentIndex indexes the full arrays, not the attached range.
    EXPECT_EQ(worker.CurrentIndex(), 2);
    EXPECT_EQ(worker.Percent(), 100);

    // An empty range runs and changes nothing.
    C_FILE_SHA256_MAIN idle;
    // A hi one below lo is accepted as an empty range.
    idle.SetJobList(jobs.View(2, 1));
    RunToEnd(idle);
    EXPECT_EQ(idle.FilesProcessed(), 0);
    // A run that walked nothing reports index -1 and 100 percent.
    EXPECT_EQ(idle.CurrentIndex(), -1);
    EXPECT_EQ(idle.Percent(), 100);
}

TEST(FileSha256, CancelStopsAfterTheCurrentFile) {
    TempDir dir;
    Jobs jobs;
    for (int k = 0; k < 3; ++k) {
        test::WriteText(dir / std::to_string(k), "data");
        jobs.Add(dir / std::to_string(k));
    }
    C_FILE_SHA256_MAIN worker;
    worker.SetJobList(jobs.View());
    worker.SetTotalBytes(12);
    // The request is made before Start, yet the first file is still finished before the walk
    // stops.
    worker.Cancel(true);
    EXPECT_TRUE(worker.CancelRequested());
    RunToEnd(worker);
    EXPECT_EQ(worker.FilesProcessed(), 1);
    EXPECT_EQ(jobs.checksums[0].size(), 64u);
    EXPECT_EQ(jobs.checksums[1], "");
    EXPECT_EQ(jobs.checksums[2], "");
    // Only 4 of the 12 expected bytes were read, so Percent stays below 100.
    EXPECT_LT(worker.Percent(), 100);

    // Withdrawing the request lets the next run finish; the hashed entry is skipped
    // only if it failed, so all three are hashed again.
    worker.Cancel(false);
    EXPECT_FALSE(worker.CancelRequested());
    RunToEnd(worker);
    EXPECT_EQ(worker.FilesProcessed(), 3);
    // Entries 0 and 2 both hold "data", so their digests match.
    EXPECT_EQ(jobs.checksums[2], jobs.checksums[0]);
    EXPECT_EQ(worker.Percent(), 100);
}

TEST(FileSha256, PercentOfTheExpectedTotal) {
    struct Case {
        std::size_t fileSize;
        int64_t total;
        int32_t percent;
    };
    // Rounded to nearest with ties to even; never past 100, even when the file
    // is larger than the caller expected.
    const Case cases[] = {
        {65536, 131072, 50}, {1, 8, 12}, {1, 200, 0}, {3, 8, 38}, {5, 0, 100}, {200, 100, 100},
    };
    // Worked cases: 1 of 8 is 12.5%, a tie that goes to 12, and 3 of 8 is 37.5%, a tie that goes
    // to 38. 1 of 200 is 0.5%, which goes to 0. A total of 0 gives 100, and 200 of 100 stops at
    // 100.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " of " + std::to_string(c.total));
        // The same path is rewritten for each case with that case's size.
        WriteBytes(dir / "f", SeededBytes(3, c.fileSize));
        Jobs jobs;
        jobs.Add(dir / "f");
        C_FILE_SHA256_MAIN worker;
        worker.SetJobList(jobs.View());
        worker.SetTotalBytes(c.total);
        RunToEnd(worker);
        EXPECT_EQ(worker.BytesDone(), static_cast<int64_t>(c.fileSize));
        EXPECT_EQ(worker.Percent(), c.percent);
    }
}

TEST(FileSha256, TotalBytes) {
    C_FILE_SHA256_MAIN worker;
    worker.SetTotalBytes(12345);
    EXPECT_EQ(worker.TotalBytes(), 12345);
    // A negative total is stored as 0.
    worker.SetTotalBytes(-5);
    EXPECT_EQ(worker.TotalBytes(), 0);
}

TEST(FileSha256Data, AttachAndAccessors) {
    Jobs jobs;
    jobs.Add("a", "ca", 0);
    jobs.Add("b", "cb", 4);
    C_FILE_SHA256_DATA data;
    // A fresh view has the empty range 0..-1.
    EXPECT_EQ(data.FirstIndex(), 0);
    EXPECT_EQ(data.LastIndex(), -1);

    // Ranges that do not fit the arrays are refused and keep the old views.
    EXPECT_EQ(data.Attach(jobs.paths, jobs.checksums, jobs.statuses, -1, 0), err::kOutOfRange);
    EXPECT_EQ(data.Attach(jobs.paths, jobs.checksums, jobs.statuses, 0, 2), err::kOutOfRange);
    EXPECT_EQ(data.Attach(jobs.paths, jobs.checksums, jobs.statuses, 2, 0), err::kOutOfRange);
    // The range has to fit every array; here the checksum view only reaches index 0.
    EXPECT_EQ(data.Attach(jobs.paths, std::span(jobs.checksums).first(1), jobs.statuses, 0, 1),
              err::kOutOfRange);
    EXPECT_EQ(data.LastIndex(), -1);

    ASSERT_EQ(data.Attach(jobs.paths, jobs.checksums, jobs.statuses, 1, 1), err::kOk);
    EXPECT_EQ(data.FirstIndex(), 1);
    EXPECT_EQ(data.LastIndex(), 1);
    EXPECT_EQ(data.Path(1), "b");
    EXPECT_EQ(data.Checksum(1), "cb");
    EXPECT_EQ(data.Status(1), 4);
    // Index 0 lies outside the range although the arrays have it.
    EXPECT_EQ(data.Path(0), "");
    EXPECT_EQ(data.Checksum(0), "");
    // For an index outside the range, Status returns err::kOutOfRange in place of a status.
    EXPECT_EQ(data.Status(0), err::kOutOfRange);
    EXPECT_EQ(data.SetChecksum(0, "x"), err::kOutOfRange);
    EXPECT_EQ(data.SetStatus(2, 1), err::kOutOfRange);
    // The refused SetChecksum left the caller's array unchanged.
    EXPECT_EQ(jobs.checksums[0], "ca");

    // The views write through to the caller's arrays.
    ASSERT_EQ(data.SetChecksum(1, "new"), err::kOk);
    ASSERT_EQ(data.SetStatus(1, 0), err::kOk);
    EXPECT_EQ(jobs.checksums[1], "new");
    EXPECT_EQ(jobs.statuses[1], 0);
}

}  // namespace
}  // namespace keymill
