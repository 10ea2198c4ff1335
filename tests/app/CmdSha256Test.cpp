/*
 * Checks the sha256 command. It prints one "digest  path" line per file to the output stream and
 * reports unreadable files on the error stream. RunCommand captures both streams and the exit code
 * through test::Captured. The expected digests are two constants, one for a file holding "abc" and
 * one for an empty file.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CmdSha256.h"
#include "tests/app/CommandResult.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::TempDir;
using test::WriteText;

// Digest the tests expect for a file holding the three bytes "abc"; kEmpty is the one expected for
// an empty file.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

using Result = test::CommandResult;

Result RunCommand(const std::vector<std::string>& files) {
    return test::Captured(
        [&](std::ostream& out, std::ostream& err) { return RunSha256(files, out, err); });
}

TEST(CmdSha256, OneLinePerFileInTheGivenOrder) {
    TempDir dir;
    const std::string abc = (dir / "abc").string();
    const std::string empty = (dir / "empty").string();
    WriteText(abc, "abc");
    WriteText(empty, "");
    // The same file given twice is hashed twice, and the lines keep the order of the arguments.
    const Result r = RunCommand({abc, empty, abc});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string(kAbc) + "  " + abc + "\n" + kEmpty + "  " + empty + "\n" + kAbc +
                         "  " + abc + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(CmdSha256, UnreadableFilesAreReportedAndTheRestHashed) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: its failures are made with POSIX permissions and errno codes";
#endif
    TempDir dir;
    const std::string abc = (dir / "abc").string();
    const std::string missing = (dir / "missing").string();
    WriteText(abc, "abc");
    // A missing file and a folder both fail, yet the readable file between them is still hashed.
    const Result r = RunCommand({missing, abc, dir.path().string()});
    // Any failed file makes the exit code 1, even though other lines were printed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(kAbc) + "  " + abc + "\n");
    EXPECT_EQ(r.err, "keymill-cli: File not found: " + missing +
                         "\nkeymill-cli: Path/file access error: " + dir.path().string() + "\n");
}

TEST(CmdSha256, NamesThatWouldBreakTheLineAreEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the backslash separates folders on Windows and is not escaped there";
#endif
    TempDir dir;
    // Name holding a backslash and a newline, either of which would break the one-line format.
    const std::string odd = (dir / "a\\b\nc").string();
    WriteText(odd, "abc");
    const Result r = RunCommand({odd});
    EXPECT_EQ(r.exitCode, 0);
    // The escaped line starts with a backslash, each backslash in the name is doubled, and the
    // newline is written as a backslash and n. The digest itself is unchanged.
    EXPECT_EQ(r.out, "\\" + std::string(kAbc) + "  " + dir.path().string() + "/a\\\\b\\nc\n");
}

TEST(CmdSha256, NoFileIsAnError) {
    // An empty file list exits with 1, prints nothing on the output, and leaves some message on
    // the error stream.
    const Result r = RunCommand({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
}

}  // namespace
}  // namespace keymill::cli
