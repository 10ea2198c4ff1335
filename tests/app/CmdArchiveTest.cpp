/*
 * Tests the archive command's result printing and its backup, check and log subcommands. The
 * subcommands are run both through the CLI11 command line and through RunArchiveBackup,
 * RunArchiveCheck and RunArchiveLog directly. Backup and check print a result block of result=,
 * message= and one or more detail= lines, and the tests compare that block whole. FixedClock pins
 * the time, so the log entry written by a failed check carries kStamp. Sources and archives that
 * are missing or are not of the expected kind must fail with exit 1, and no archive folder may be
 * created.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

#include "app/cli/CmdArchive.h"
#include "app/cli/Commands.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/FifoFile.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::FixedClock;
using test::kStamp;
using test::SeededBytes;
using test::Sha256Text;
using test::TempDir;
using test::WriteBytes;

namespace fs = std::filesystem;

TEST(CmdArchive, ResultLinesForSuccessAndMultiLineDetail) {
    std::ostringstream ok;
    PrintArchiveResult(ok, ArchiveResult{}, "");
    EXPECT_EQ(ok.str(), "result=0\nmessage=No Error\ndetail=\n");

    std::ostringstream failed;
    PrintArchiveResult(failed, archive::kComparisonFailed,
                       "1) \r\n/h/PAD\r\n\r\n2) \r\n/h/archive/x/PAD");
    // The detail is split at each CR LF into its own detail= line, and an empty piece still gets
    // an empty detail= line.
    EXPECT_EQ(failed.str(),
              "result=73\nmessage=File comparison failed.\n"
              "detail=1) \ndetail=/h/PAD\ndetail=\ndetail=2) \ndetail=/h/archive/x/PAD\n");
}

TEST(CmdArchive, MessagesOfTheResultCodes) {
    struct Case {
        ArchiveResult code;
        std::string_view message;
    } cases[] = {
        {archive::kChecksumFailed, "Can't generate checksum."},
        {archive::kFolderFailed, "Can't create folder."},
        {archive::kBackupFailed, "Can't backup file."},
        {archive::kListingFailed, "Can't list directory."},
        {archive::kInconsistent, "Inconsistent folder storage."},
        {archive::kComparisonFailed, "File comparison failed."},
        {archive::kLogFailed, "Can't save file."},
        {ArchiveResult::Error(err::kOutOfMemory), "Out of memory"},
        // A runtime error with an archive message's number is told apart.
        {ArchiveResult::Error(67), ErrorText(67)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveMessage(c.code), c.message) << c.code.Number();
    }
    EXPECT_EQ(archive::kBackupFailed.Number(), 67);
    // Both carry number 67, yet they compare unequal, and each gets its own message.
    EXPECT_NE(ArchiveResult::Error(67), archive::kBackupFailed);
}

TEST(CmdArchive, BackupCheckAndLogThroughTheCommandLine) {
    TempDir dir;
    const std::vector<uint8_t> pad = SeededBytes(1, 3000);
    WriteBytes(dir / "PAD", pad);
    const std::string archive = (dir / "archive").string();

    // Builds a fresh app for each call and returns the exit code that the command's callback set.
    auto run = [](std::vector<std::string> args) {
        CLI::App app;
        int exitCode = -1;
        AddArchiveCommand(app, exitCode);
        std::reverse(args.begin(), args.end());  // CLI11 takes them last first
        app.parse(args);
        return exitCode;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"archive", "backup", (dir / "PAD").string(), "--archive", archive}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "result=0\nmessage=No Error\ndetail=\n");

    testing::internal::CaptureStdout();
    // A trailing slash on the archive path is accepted.
    EXPECT_EQ(run({"archive", "check", "--archive", archive + "/"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "result=0\nmessage=No Error\ndetail=\n");

    // A tampered copy: the check names its folder and fails.
    const fs::path folder = dir / "archive" / Sha256Text(pad);
    // Replacing the copy with other bytes makes its checksum disagree with the folder name.
    WriteBytes(folder / "PAD", SeededBytes(2, 3000));
    std::ostringstream out;
    EXPECT_EQ(RunArchiveCheck(archive, out, FixedClock()), 1);
    // Result 69 carries the folder path, with a trailing slash, as its detail.
    EXPECT_EQ(out.str(), "result=69\nmessage=Inconsistent folder storage.\ndetail=" +
                             folder.string() + "/\n");

    std::ostringstream log;
    std::ostringstream err;
    EXPECT_EQ(RunArchiveLog(archive, log, err), 0);
    EXPECT_EQ(err.str(), "");
    const std::string text = log.str();
    // The log comes out with LF line endings only, never CR.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The failed check at FixedClock time wrote this entry, which ends with a blank line.
    EXPECT_NE(text.find(kStamp + "; Inconsistency: File checksum and subfolder name are "
                                 "unequal.\n\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST(CmdArchive, NothingBackedUpOrCheckedIsNoSuccess) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling");
    test::FifoFile fifo(dir / "pipe");
    ASSERT_TRUE(fifo.ok());
    WriteBytes(dir / "file", SeededBytes(1, 100));
    struct Case {
        const char* name;
        int32_t result;
        const char* message;
    };
    // A backup source that is missing or a dangling link gives 53, and a folder or a pipe gives
    // 75; each error carries the path as detail.
    for (const Case& c :
         {Case{"missing", 53, "File not found"}, Case{"dangling", 53, "File not found"},
          Case{"folder", 75, "Path/file access error"},
          Case{"pipe", 75, "Path/file access error"}}) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_EQ(RunArchiveBackup(dir / c.name, dir / "archive", out, FixedClock()), 1);
        EXPECT_EQ(out.str(), "result=" + std::to_string(c.result) + "\nmessage=" + c.message +
                                 "\ndetail=" + (dir / c.name).string() + "\n");
    }
    // None of the failed backups created the archive folder.
    EXPECT_FALSE(fs::exists(dir / "archive"));
    // Checking a missing archive gives 76, and checking a plain file gives 75.
    for (const Case& c :
         {Case{"missing", 76, "Path not found"}, Case{"file", 75, "Path/file access error"}}) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_EQ(RunArchiveCheck(dir / c.name, out, FixedClock()), 1);
        EXPECT_EQ(out.str(), "result=" + std::to_string(c.result) + "\nmessage=" + c.message +
                                 "\ndetail=" + (dir / c.name).string() + "\n");
    }
}

TEST(CmdArchive, MissingLogIsReported) {
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunArchiveLog(dir / "archive", out, err), 1);
    EXPECT_EQ(out.str(), "");
    // The log is looked for beside the archive folder, under the folder's name with .log appended.
    EXPECT_EQ(err.str(), "keymill-cli: " + (dir / "archive.log").string() + ": File not found\n");
}

}  // namespace
}  // namespace keymill::cli
