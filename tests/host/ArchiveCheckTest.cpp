/*
 * Checks the archive check against real folders: each archive subfolder holds a copy named "PAD"
 * and should be named by its SHA-256 text, and the log "archive.log" lies beside the archive
 * folder. The Archive fixture builds copies from seeded bytes. Run drives INIT_CHECK_ARCHIVE_class
 * itself, so the log can be compared against the task's SubfolderNames in listing order. The other
 * tests call CheckArchive, which returns an ArchiveResult and fills a detail string. Expected logs
 * are built from kStamp and Q, and a final "" stands for the empty line that closes each run's
 * block.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include <gtest/gtest.h>

#include "host/ArchiveBackup.h"
#include "host/ArchiveCheck.h"
#include "platform/File.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

// The archive fixtures, seeded bytes and temporary folders.
using namespace test;

namespace fs = std::filesystem;

// Upper-cases ASCII letters only: subtracting 32 moves 'a'..'z' onto 'A'..'Z' and leaves every
// other byte as it is, so a hex checksum such as "ab12" becomes "AB12".
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return text;
}

// A host folder with an archive folder; copies are stored by code.
struct Archive {
    // Owns the temporary folder. The archive folder and the log are both its direct children, so
    // the log path is the one ArchiveLogPath derives from the archive folder.
    TempDir dir;

    Archive() { fs::create_directory(archive()); }
    fs::path archive() const { return dir / "archive"; }
    fs::path log() const { return dir / "archive.log"; }

    // Stores content as a copy in a subfolder named after its checksum (or `name`).
    std::string Store(uint64_t seed, std::string name = {}) const {
        // The length grows with the seed, so seed 1 gives 1001 bytes (read back later as
        // SeededBytes(1, 1001)). Different seeds give different contents and so different
        // checksums.
        const std::vector<uint8_t> content = SeededBytes(seed, 1000 + seed);
        const std::string checksum = Sha256Text(content);
        if (name.empty()) {
            // With no name the folder is named by its own checksum, which makes a consistent copy.
            // Passing a name builds mismatched or upper-case folders.
            name = checksum;
        }
        fs::create_directories(archive() / name);
        WriteBytes(archive() / name / "PAD", content);
        return checksum;
    }

    // Runs the task itself so the test can see the listing order.
    ArchiveResult Run(INIT_CHECK_ARCHIVE_class& task, std::string& detail) const {
        // The trailing separator added by concat checks that the task accepts a folder path ending
        // in "/".
        task.SetArchivePath(fs::path(archive()).concat("/"));
        // With the fixed clock every log line starts with kStamp.
        task.SetClock(FixedClock());
        // A failed start becomes an error result at once, without waiting and without reading the
        // task's detail.
        if (Status s = task.Start(); s != 0) {
            return ArchiveResult::Error(s);
        }
        // Waits for the task to finish before its detail and error code are read.
        task.WaitWhileRunning({});
        detail = task.ErrorDetail();
        return task.ErrorCode();
    }

};

TEST(IsChecksumName, OnlySixtyFourLowerCaseHexDigits) {
    const std::string good(64, 'a');
    EXPECT_TRUE(IsChecksumName(good));
    EXPECT_TRUE(IsChecksumName("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(IsChecksumName(std::string(63, 'a')));
    EXPECT_FALSE(IsChecksumName(std::string(65, 'a')));
    // Upper-case hex is refused here; the archive check lowers listed names before this test, as a
    // later test shows.
    EXPECT_FALSE(IsChecksumName(std::string(64, 'A')));
    // One character past 'f' is enough to refuse an otherwise valid 64-character name.
    EXPECT_FALSE(IsChecksumName(std::string(63, 'a') + "g"));
    EXPECT_FALSE(IsChecksumName(""));
}

TEST(ListSubfolders, FoldersOnlyLowerCasedLinksNeverFollowed) {
    Archive a;
    fs::create_directory(a.archive() / "Old");
    fs::create_directory(a.archive() / "sub");
    test::WriteText(a.archive() / "file", "x");
    fs::create_directory(a.dir / "outside");
    // One link points outside the archive and one points back into it. Neither is listed, so the
    // count of 2 is "Old" (lowered) and "sub"; the plain file is skipped as well.
    fs::create_directory_symlink(a.dir / "outside", a.archive() / "link");
    fs::create_directory_symlink(a.archive() / "sub", a.archive() / "loop");
    // The stale entry shows that the list is replaced, not appended to.
    std::vector<std::string> names = {"stale"};
    ASSERT_EQ(ListSubfolders(a.archive(), names), 2);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"old", "sub"}));

    // A folder that cannot be listed gives a negative status and leaves the list empty.
    EXPECT_EQ(ListSubfolders(a.dir / "missing", names), -75);
    EXPECT_TRUE(names.empty());
}

TEST(CheckArchive, ConsistentCopiesAreCountedAndConfirmedInListingOrder) {
    Archive a;
    const std::string sums[] = {a.Store(1), a.Store(2), a.Store(3)};
    INIT_CHECK_ARCHIVE_class task;
    std::string detail;
    // ArchiveResult{} is the success result.
    ASSERT_EQ(a.Run(task, detail), ArchiveResult{});
    EXPECT_EQ(detail, "");
    ASSERT_EQ(task.SubfolderNames().size(), 3u);

    // One count line, then one "File-N" line per copy, where N is its 1-based position in
    // SubfolderNames.
    std::vector<std::string> expected = {kStamp + "; 3 subfolder(s) found in " + Q(a.archive())};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& name = task.SubfolderNames()[i];
        expected.push_back(kStamp + "; File-" + std::to_string(i + 1) + ": Checksum OK; " +
                           Q(a.archive() / name / "PAD") + " >> " + name);
    }
    expected.push_back("");
    EXPECT_EQ(LogLines(a.log()), expected);
    // Every stored checksum must be listed; the listing order itself is not assumed.
    for (const std::string& sum : sums) {
        EXPECT_NE(std::find(task.SubfolderNames().begin(), task.SubfolderNames().end(), sum),
                  task.SubfolderNames().end());
    }
}

TEST(CheckArchive, OtherEntriesAreCountedOrIgnoredButNeverExamined) {
    Archive a;
    const std::string good = a.Store(1);
    // Names are lowered before the test, so an upper-case checksum folder is examined.
    const std::string lower = Sha256Text(SeededBytes(2, 1002));
    const std::string upper = Upper(lower);
    a.Store(2, upper);
    fs::create_directory(a.archive() / "old");
    fs::create_directory(a.archive() / std::string(63, '1'));
    fs::create_directory(a.archive() / std::string(64, 'e'));  // a checksum name without a copy
    test::WriteText(a.archive() / std::string(64, 'd'), "a file, not a folder");
    test::WriteText(a.archive() / good / "notes.txt", "other files are ignored");
    // A crashed copy may leave its hidden temporary file beside "PAD".
    test::WriteText(a.archive() / good / ".PAD.0123456789abcdef.tmp", "partial");
    // Links are neither counted nor followed, not even to a copy that would fail.
    const std::string bad = Sha256Text(SeededBytes(5, 10));
    // Ten bytes from seed 6 are stored under the checksum of seed-5 bytes. If the linked folder
    // were examined it would be reported as inconsistent, so a success result proves the link was
    // not followed.
    fs::create_directories(a.dir / "elsewhere" / bad);
    WriteBytes(a.dir / "elsewhere" / bad / "PAD", SeededBytes(6, 10));
    fs::create_directory_symlink(a.dir / "elsewhere" / bad, a.archive() / bad);
    fs::create_directory_symlink(a.dir / "elsewhere", a.archive() / "linked");

    INIT_CHECK_ARCHIVE_class task;
    std::string detail;
    ASSERT_EQ(a.Run(task, detail), ArchiveResult{});
    const std::vector<std::string>& names = task.SubfolderNames();
    // The five listed folders are the good copy, the upper-case one, "old", the 63-digit name and
    // the 64-'e' name. The file and both links are not counted.
    ASSERT_EQ(names.size(), 5u);

    // Positions count every listed folder, so they may jump.
    const std::map<std::string, fs::path> examined = {
        {good, a.archive() / good / "PAD"},
        {lower, a.archive() / upper / "PAD"},
    };
    std::vector<std::string> expected = {kStamp + "; 5 subfolder(s) found in " + Q(a.archive())};
    // Positions come from the full listing. For example, if "old" is listed second, an examined
    // copy listed third still logs as File-3.
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto it = examined.find(names[i]);
        if (it != examined.end()) {
            expected.push_back(kStamp + "; File-" + std::to_string(i + 1) + ": Checksum OK; " +
                               Q(it->second) + " >> " + it->first);
        }
    }
    expected.push_back("");
    EXPECT_EQ(LogLines(a.log()), expected);
}

TEST(CheckArchive, CopyInAnotherChecksumFolderIsInconsistent) {
    Archive a;
    const std::string actual = a.Store(1);
    const std::string other = Sha256Text(SeededBytes(2, 7));
    fs::rename(a.archive() / actual, a.archive() / other);
    // A snapshot of the folder, so the test can show afterwards that the check renamed or deleted
    // nothing.
    const std::vector<std::string> before = ListNames(a.archive() / other);

    std::string detail;
    // An empty pump callback and a zero minimum duration, so the check returns as soon as it is
    // done.
    EXPECT_EQ(CheckArchive({}, 0.0f, a.archive(), detail, FixedClock()), archive::kInconsistent);
    // The detail is the inconsistent subfolder with a trailing separator.
    EXPECT_EQ(detail, (a.archive() / other).string() + "/");
    const fs::path file = a.archive() / other / "PAD";
    // Two spaces after "File checksum:" line its value up with the one after "Subfolder name:".
    EXPECT_EQ(LogLines(a.log()),
              (std::vector<std::string>{
                  kStamp + "; 1 subfolder(s) found in " + Q(a.archive()),
                  kStamp + "; File-1: " + Q(file),
                  kStamp + "; File checksum:  \"" + actual + "\"",
                  kStamp + "; Subfolder name: \"" + other + "\"",
                  kStamp + "; Inconsistency: File checksum and subfolder name are unequal.",
                  "",
              }));
    EXPECT_EQ(ListNames(a.archive() / other), before);  // nothing is changed or deleted
    EXPECT_EQ(ReadBytes(file), SeededBytes(1, 1001));
}

TEST(CheckArchive, UnreadableArchiveOrCopyFails) {
    {
        Archive a;
        a.Store(1);
        ::chmod(a.archive().c_str(), 0);
        std::string detail;
        ArchiveResult s;
        {
            // Only while this object lives can the process lose the root override, so the mode
            // actually refuses access.
            test::WithoutAccessOverride noOverride;
            s = CheckArchive({}, 0.0f, a.archive(), detail, FixedClock());
        }
        ::chmod(a.archive().c_str(), 0755);
        // A listing failure writes a single line, and the detail is the archive path without a
        // trailing separator.
        EXPECT_EQ(s, archive::kListingFailed);
        EXPECT_EQ(detail, a.archive().string());
        EXPECT_EQ(LogLines(a.log()),
                  (std::vector<std::string>{kStamp + "; Can't list directory (Path/file access "
                                                     "error); " + Q(a.archive()),
                                            ""}));
    }
    {
        Archive a;
        const std::string sum = a.Store(1);
        const fs::path file = a.archive() / sum / "PAD";
        ::chmod(file.c_str(), 0);
        std::string detail;
        ArchiveResult s;
        {
            test::WithoutAccessOverride noOverride;
            s = CheckArchive({}, 0.0f, a.archive(), detail, FixedClock());
        }
        EXPECT_EQ(s, archive::kChecksumFailed);
        EXPECT_EQ(detail, file.string());
        EXPECT_EQ(LogLines(a.log()),
                  (std::vector<std::string>{
                      kStamp + "; 1 subfolder(s) found in " + Q(a.archive()),
                      kStamp + "; Can't create checksum (Internal error); " + Q(file), ""}));
    }
}

TEST(CheckArchive, NoArchiveFolderIsNoFailure) {
    TempDir dir;
    test::WriteText(dir / "file", "x");
    // A missing folder, a plain file and an empty path are all no failure. The stale detail "old"
    // is cleared each time.
    for (const fs::path& archive : {dir / "archive", dir / "file", fs::path()}) {
        std::string detail = "old";
        EXPECT_EQ(CheckArchive({}, 0.0f, archive, detail, FixedClock()), ArchiveResult{}) << archive;
        EXPECT_EQ(detail, "");
    }
    // No log was written anywhere in the folder.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"file"});
}

TEST(CheckArchive, LogThatCannotBeWrittenGives78AndLeavesTheArchiveAlone) {
    Archive a;
    const std::string sum = a.Store(1);
    // A directory at the log path makes the append fail.
    fs::create_directory(a.log());
    std::string detail;
    EXPECT_EQ(CheckArchive({}, 0.0f, a.archive(), detail, FixedClock()), archive::kLogFailed);
    EXPECT_EQ(detail, a.log().string());
    // After a log failure the copy and its folder are unchanged, and nothing was written into the
    // directory that stands in the log's place.
    EXPECT_EQ(ListNames(a.archive()), std::vector<std::string>{sum});
    EXPECT_EQ(ListNames(a.archive() / sum), std::vector<std::string>{"PAD"});
    EXPECT_TRUE(ListNames(a.log()).empty());
}

TEST(CheckArchive, ArchiveMadeByBackupsIsConsistent) {
    Archive a;
    for (uint64_t seed : {1u, 2u}) {
        WriteBytes(a.dir / "PAD", SeededBytes(seed, 5000));
        std::string detail;
        // Real backups fill the archive, so the check runs on folders made by the backup code
        // rather than by Store.
        ASSERT_EQ(BackupPadFile({}, 0.0f, a.dir / "PAD", a.archive(), detail), ArchiveResult{});
    }
    std::string detail;
    EXPECT_EQ(CheckArchive({}, 0.0f, a.archive(), detail), ArchiveResult{});
    const std::vector<std::string> lines = LogLines(a.log());
    // The expected count allows seven lines per backup block, plus the check's four: the count
    // line, two File lines and the empty line. So 2 * 7 + 4 = 18, and index 14 is the first line
    // of the check's block.
    ASSERT_EQ(lines.size(), 2 * 7 + 4u);
    EXPECT_NE(lines[14].find("; 2 subfolder(s) found in "), std::string::npos);
}

TEST(CheckArchive, MinimumDurationIsKeptWhilePumping) {
    TempDir dir;
    std::atomic<int> pumped{0};
    std::string detail;
    const auto start = std::chrono::steady_clock::now();
    // There is no archive folder, yet the call must still last at least 0.04 s (40 ms) and call
    // the pump at least once while waiting.
    EXPECT_EQ(CheckArchive([&] { ++pumped; }, 0.04f, dir / "archive", detail), ArchiveResult{});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_GT(pumped.load(), 0);
}

}  // namespace
}  // namespace keymill
