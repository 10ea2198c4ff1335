/*
 * Tests for the host's archive backup: file checksums, folder making, no-replace copying and the
 * whole BackupPadFile run. Host builds a temporary host folder holding a PAD of seeded bytes and
 * keeps its checksum, which names the subfolder the copy goes to. Each BackupPadFile test checks
 * the returned result, the `detail` text, the files left on disk and the log lines. A fixed clock
 * gives every log line the same kStamp, and each run's block ends with an empty line. The
 * file-size limit and the access override are held in scopes only around the call they affect.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "host/ArchiveBackup.h"
#include "platform/File.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

// The archive fixtures, seeded bytes and temporary folders.
using namespace test;

namespace fs = std::filesystem;

// The size of a whole variant-2 PAD; it is larger than the 1 MiB file-size limit, so a copy of it
// runs into that limit.
constexpr std::size_t kVariant2Size = 3'293'184;

// A host folder with a PAD file; the archive folder is host + "archive/".
struct Host {
    TempDir dir;
    std::vector<uint8_t> pad;
    // Derived from `pad` in the constructor body, after the initialiser list has filled `pad`; it
    // names the archive subfolder.
    std::string checksum;

    explicit Host(uint64_t seed = 1, std::size_t size = 4096) : pad(SeededBytes(seed, size)) {
        WriteBytes(padPath(), pad);
        checksum = Sha256Text(pad);
    }
    fs::path padPath() const { return dir / "PAD"; }
    // The folder as passed to BackupPadFile, ending in a separator; concat appends "/" without
    // adding a second separator.
    fs::path archiveFolder() const { return fs::path(dir / "archive").concat("/"); }
    // The same folder without the trailing separator, for listing it and checking that it exists.
    fs::path archive() const { return dir / "archive"; }
    // The log lies in the host folder next to the archive folder, not inside it.
    fs::path log() const { return dir / "archive.log"; }
    fs::path subfolder() const { return archive() / checksum; }
    fs::path copy() const { return subfolder() / "PAD"; }

    ArchiveResult Backup(std::string& detail, float minDuration = 0.0f) const {
        // No pump and the fixed clock, so every log line starts with kStamp.
        return BackupPadFile({}, minDuration, padPath(), archiveFolder(), detail, FixedClock());
    }
};

TEST(FileChecksum, KnownAnswerAndMissingFile) {
    TempDir dir;
    test::WriteText(dir / "abc", "abc");
    std::string checksum = "stale";
    // Zero is success, and `checksum` receives the known answer for the three bytes written.
    ASSERT_EQ(FileChecksum(dir / "abc", checksum), 0);
    EXPECT_EQ(checksum, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    checksum = "stale";
    EXPECT_EQ(FileChecksum(dir / "missing", checksum), err::kInternal);
    // On failure the out parameter is cleared rather than left stale.
    EXPECT_EQ(checksum, "");
}

TEST(MakeFolder, Outcomes) {
    TempDir dir;
    test::WriteText(dir / "file", "x");
    EXPECT_EQ(MakeFolder(dir / "new"), 0);
    EXPECT_TRUE(FolderExists(dir / "new"));
    // A second call on an existing folder reports that it exists instead of succeeding.
    EXPECT_EQ(MakeFolder(dir / "new"), err::kFileExists);
    // Something that is not a folder in its place cannot serve as one.
    EXPECT_EQ(MakeFolder(dir / "file"), err::kPathFileAccess);
    EXPECT_EQ(MakeFolder(dir / "missing" / "new"), err::kFileNotFound);
    EXPECT_EQ(MakeFolder(dir / "file" / "new"), err::kPathNotFound);
}

TEST(CopyNewFile, CopiesWholeFilesOfEverySize) {
    // Around the copy's chunk size and a whole Variant-2 PAD.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256 * 1024},
                             std::size_t{256 * 1024 + 1}, kVariant2Size}) {
        TempDir dir;
        // The size doubles as the seed, so each case has different bytes; size 0 gives an empty
        // file.
        const std::vector<uint8_t> content = SeededBytes(size, size);
        WriteBytes(dir / "PAD", content);
        fs::create_directory(dir / "sub");
        ASSERT_EQ(CopyNewFile(dir / "PAD", dir / "sub" / "PAD"), 0) << size;
        EXPECT_EQ(ReadBytes(dir / "sub" / "PAD"), content) << size;
        // Only the copy is in `sub`, with no temporary file left next to it.
        EXPECT_EQ(ListNames(dir / "sub"), std::vector<std::string>{"PAD"}) << size;
    }
}

TEST(CopyNewFile, NeverReplacesAndFailsCleanly) {
    TempDir dir;
    WriteBytes(dir / "PAD", SeededBytes(1, 100));
    fs::create_directory(dir / "sub");
    WriteBytes(dir / "sub" / "PAD", SeededBytes(2, 50));

    EXPECT_EQ(CopyNewFile(dir / "PAD", dir / "sub" / "PAD"), err::kFileExists);
    // The existing file keeps its 50 bytes.
    EXPECT_EQ(ReadBytes(dir / "sub" / "PAD"), SeededBytes(2, 50));

    EXPECT_EQ(CopyNewFile(dir / "missing", dir / "sub" / "other"), err::kFileNotFound);
    // A missing destination folder is reported like a missing source.
    EXPECT_EQ(CopyNewFile(dir / "PAD", dir / "nofolder" / "PAD"), err::kFileNotFound);
    // Neither failed call left a file behind.
    EXPECT_EQ(ListNames(dir / "sub"), std::vector<std::string>{"PAD"});
}

TEST(CopyNewFile, InterruptedCopyLeavesNothingBehind) {
    TempDir dir;
    WriteBytes(dir / "PAD", SeededBytes(3, kVariant2Size));
    fs::create_directory(dir / "sub");
    Status s = 0;
    {
        // 1 MiB, so the copy of the larger PAD fails partway; the limit is lifted at the end of
        // the block, before the checks.
        test::FileSizeLimit limit(1024 * 1024);
        s = CopyNewFile(dir / "PAD", dir / "sub" / "PAD");
    }
    EXPECT_EQ(s, err::kDiskFull);
    EXPECT_TRUE(ListNames(dir / "sub").empty());
}

TEST(BackupPadFile, FirstBackupCreatesArchiveAndSubfolder) {
    Host host;
    std::string detail = "old detail";
    // ArchiveResult{} is success, and `detail` is cleared.
    ASSERT_EQ(host.Backup(detail), ArchiveResult{});
    EXPECT_EQ(detail, "");
    EXPECT_EQ(ReadBytes(host.copy()), host.pad);
    EXPECT_EQ(ListNames(host.archive()), std::vector<std::string>{host.checksum});
    EXPECT_EQ(ListNames(host.subfolder()), std::vector<std::string>{"PAD"});

    const std::vector<std::string> expected = {
        kStamp + "; Checksum created; " + Q(host.padPath()) + " >> " + host.checksum,
        kStamp + "; Folder created; " + Q(host.archive()),
        kStamp + "; Folder created; " + Q(host.subfolder()),
        kStamp + "; File backuped; " + Q(host.padPath()) + " >> " + Q(host.copy()),
        kStamp + "; Checksum created; " + Q(host.copy()) + " >> " + host.checksum,
        kStamp + "; File comparison successful; " + Q(host.padPath()) + " = " + Q(host.copy()),
        "",
    };
    EXPECT_EQ(LogLines(host.log()), expected);
    // The whole block byte for byte: UTF-16LE, no byte-order mark, CR LF.
    std::string text;
    // Every line ends in CR LF, the closing empty line included, so the file ends with a blank
    // line.
    for (const std::string& line : expected) {
        text += line + "\r\n";
    }
    EXPECT_EQ(ReadBytes(host.log()), test::Widened(text));
}

TEST(BackupPadFile, ContentAlreadyArchivedIsVerifiedNotCopied) {
    Host host;
    // An archive folder that already exists does not stop the run; its failed creation is only
    // logged.
    fs::create_directory(host.archive());
    std::string detail;
    ASSERT_EQ(host.Backup(detail), ArchiveResult{});
    // The second run also succeeds: the existing copy is verified by checksum and not overwritten.
    ASSERT_EQ(host.Backup(detail), ArchiveResult{});
    EXPECT_EQ(detail, "");
    const std::string exists = " (File already exists); ";
    const std::vector<std::string> expected = {
        // First run into an existing, empty archive folder.
        kStamp + "; Checksum created; " + Q(host.padPath()) + " >> " + host.checksum,
        kStamp + "; Can't create folder" + exists + Q(host.archive()),
        kStamp + "; Folder created; " + Q(host.subfolder()),
        kStamp + "; File backuped; " + Q(host.padPath()) + " >> " + Q(host.copy()),
        kStamp + "; Checksum created; " + Q(host.copy()) + " >> " + host.checksum,
        kStamp + "; File comparison successful; " + Q(host.padPath()) + " = " + Q(host.copy()),
        "",
        // Second run: everything exists, the stored copy is checked instead.
        kStamp + "; Checksum created; " + Q(host.padPath()) + " >> " + host.checksum,
        kStamp + "; Can't create folder" + exists + Q(host.archive()),
        kStamp + "; Can't create folder" + exists + Q(host.subfolder()),
        kStamp + "; Can't backup file" + exists + Q(host.copy()),
        kStamp + "; Checksum created; " + Q(host.copy()) + " >> " + host.checksum,
        kStamp + "; File comparison successful; " + Q(host.padPath()) + " = " + Q(host.copy()),
        "",
    };
    EXPECT_EQ(LogLines(host.log()), expected);
}

TEST(BackupPadFile, TamperedCopyFailsTheComparison) {
    Host host;
    std::string detail;
    ASSERT_EQ(host.Backup(detail), ArchiveResult{});
    // Same size as the PAD, so only the content differs.
    const std::vector<uint8_t> tampered = SeededBytes(99, host.pad.size());
    WriteBytes(host.copy(), tampered);

    EXPECT_EQ(host.Backup(detail), archive::kComparisonFailed);
    EXPECT_EQ(detail,
              "1) \r\n" + host.padPath().string() + "\r\n\r\n2) \r\n" + host.copy().string());
    EXPECT_EQ(ReadBytes(host.copy()), tampered);  // the archive is never repaired silently
    std::vector<std::string> lines = LogLines(host.log());
    ASSERT_GE(lines.size(), 4u);
    // The last four lines: the copy is refused, rehashed to the tampered checksum, and the
    // comparison fails.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  kStamp + "; Can't backup file (File already exists); " + Q(host.copy()),
                  kStamp + "; Checksum created; " + Q(host.copy()) + " >> " + Sha256Text(tampered),
                  kStamp + "; File comparison failed; " + Q(host.padPath()) + " <> " +
                      Q(host.copy()),
                  ""}));
}

TEST(BackupPadFile, NothingToDoLeavesNoTrace) {
    struct Case {
        const char* name;
        bool padIsFolder;
        bool removePad;
        bool emptyArchive;
    } cases[] = {
        {"missing PAD", false, true, false},
        {"PAD is a folder", true, true, false},
        {"empty archive path", false, false, true},
    };
    for (const Case& c : cases) {
        Host host;
        // The PAD is removed before a folder is made in its place, since a folder cannot be
        // created where a file exists.
        if (c.removePad) {
            fs::remove(host.padPath());
        }
        if (c.padIsFolder) {
            fs::create_directory(host.padPath());
        }
        std::string detail = "old";
        const fs::path archive = c.emptyArchive ? fs::path() : host.archiveFolder();
        EXPECT_EQ(BackupPadFile({}, 0.0f, host.padPath(), archive, detail, FixedClock()),
                  ArchiveResult{})
            << c.name;
        EXPECT_EQ(detail, "") << c.name;
        EXPECT_FALSE(fs::exists(host.archive())) << c.name;
        EXPECT_FALSE(fs::exists(host.log())) << c.name;
    }
}

TEST(BackupPadFile, UnreadablePadFailsAtTheFirstChecksum) {
    Host host;
    ::chmod(host.padPath().c_str(), 0);
    std::string detail;
    // The default value is overwritten inside the scope below.
    ArchiveResult s;
    {
        // Held only around the run, so the unreadable PAD is not read after all.
        test::WithoutAccessOverride noOverride;
        s = host.Backup(detail);
    }
    EXPECT_EQ(s, archive::kChecksumFailed);
    EXPECT_EQ(detail, host.padPath().string());
    EXPECT_EQ(LogLines(host.log()),
              (std::vector<std::string>{
                  kStamp + "; Can't create checksum (Internal error); " + Q(host.padPath()), ""}));
    EXPECT_FALSE(fs::exists(host.archive()));
}

TEST(BackupPadFile, FolderThatCannotBeMadeStopsTheRun) {
    // A file where the archive folder or the checksum subfolder belongs.
    for (bool atSubfolder : {false, true}) {
        Host host;
        const fs::path blocked = atSubfolder ? host.subfolder() : host.archive();
        // To block the subfolder, the archive folder must exist so that the file can sit at the
        // subfolder's path.
        if (atSubfolder) {
            fs::create_directory(host.archive());
        }
        test::WriteText(blocked, "not a folder");
        std::string detail;
        EXPECT_EQ(host.Backup(detail), archive::kFolderFailed);
        EXPECT_EQ(detail, blocked.string());
        const std::vector<std::string> lines = LogLines(host.log());
        ASSERT_GE(lines.size(), 2u);
        // The second-to-last line, as the last one is the empty line that ends the run.
        EXPECT_EQ(lines[lines.size() - 2],
                  kStamp + "; Can't create folder (Path/file access error); " + Q(blocked));
        // The blocking file still holds its 12 bytes: the run did not remove or replace it.
        EXPECT_EQ(test::ReadBytes(blocked).size(), 12u);
    }
}

TEST(BackupPadFile, InterruptedCopyLeavesNoPartialCopyAndTheNextRunSucceeds) {
    Host host(7, kVariant2Size);
    std::string detail;
    ArchiveResult s;
    {
        test::FileSizeLimit limit(1024 * 1024);
        s = host.Backup(detail);
    }
    EXPECT_EQ(s, archive::kBackupFailed);
    // The PAD path, a blank line, then " >> " and the copy's path.
    EXPECT_EQ(detail, host.padPath().string() + "\r\n\r\n >> " + host.copy().string());
    EXPECT_TRUE(ListNames(host.subfolder()).empty());  // neither the copy nor a temporary
    std::vector<std::string> lines = LogLines(host.log());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], kStamp + "; Can't backup file (Disk full); " + Q(host.copy()));

    // Without the limit the same archive state leads to a full copy.
    ASSERT_EQ(host.Backup(detail), ArchiveResult{});
    EXPECT_EQ(ReadBytes(host.copy()), host.pad);
    lines = LogLines(host.log());
    // Three lines follow it: the copy's checksum, the comparison and the empty line.
    EXPECT_EQ(lines[lines.size() - 4],
              kStamp + "; File backuped; " + Q(host.padPath()) + " >> " + Q(host.copy()));
}

TEST(BackupPadFile, LogThatCannotBeWrittenTurnsAnyResultInto78) {
    // A folder in the log's place; with and without an earlier failure.
    for (bool earlierFailure : {false, true}) {
        Host host;
        // A folder at the log's path makes the log impossible to write.
        fs::create_directory(host.log());
        if (earlierFailure) {
            // A file where the archive folder belongs adds a folder failure; the log failure is
            // still the result reported.
            test::WriteText(host.archive(), "not a folder");
        }
        std::string detail;
        EXPECT_EQ(host.Backup(detail), archive::kLogFailed);
        EXPECT_EQ(detail, host.log().string());
        // Nothing was written into the folder standing in the log's place.
        EXPECT_TRUE(ListNames(host.log()).empty());
        if (!earlierFailure) {
            EXPECT_EQ(ReadBytes(host.copy()), host.pad);  // the backup itself was made
        }
    }
}

TEST(BackupPadFile, MinimumDurationIsKeptWhilePumping) {
    Host host;
    fs::remove(host.padPath());  // a run that has nothing to do ends at once
    std::atomic<int> pumped{0};
    std::string detail;
    const auto start = std::chrono::steady_clock::now();
    // 0.04 s is the minimum duration, at least 40 ms; the pump must be called while that time is
    // waited out.
    EXPECT_EQ(BackupPadFile([&] { ++pumped; }, 0.04f, host.padPath(), host.archiveFolder(), detail),
              ArchiveResult{});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_GT(pumped.load(), 0);
}

}  // namespace
}  // namespace keymill
