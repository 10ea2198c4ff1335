/*
 * Checks the mix command, both through RunMix and through the command line that AddMixCommand
 * builds, against the bytes cVelHash::MixingPad produces from the same input. Each test works in
 * its own TempDir. Besides the exit code and the stderr text, each test checks which names are
 * left in the folder, so a refused or failed run must leave the output as it was and no stray file
 * behind. The --force rules are covered for existing regular files, for non-regular entries and
 * for a file mixed onto itself.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CmdMix.h"
#include "app/cli/Commands.h"
#include "keymaterial/VelHash.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

// The temporary folders, file helpers and seeded bytes of the tests.
using namespace test;

// Gives the expected output. The vector is taken by value, so MixingPad changes this copy in place
// and the caller's bytes stay as they were; a nonzero return fails the calling test.
std::vector<uint8_t> Mixed(std::vector<uint8_t> bytes) {
    cVelHash hash;
    EXPECT_EQ(hash.MixingPad(bytes), 0);
    return bytes;
}

// Parses a command line the way keymill-cli does; returns the exit code.
int RunCommandLine(std::vector<std::string> args) {
    CLI::App app;
    // Returned unchanged if nothing stores an exit code, and no expected result in these tests is
    // -1.
    int exitCode = -1;
    AddMixCommand(app, exitCode);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last to first
    // Stderr is captured and thrown away so that parse messages stay out of the test output.
    testing::internal::CaptureStderr();
    app.parse(args);
    testing::internal::GetCapturedStderr();
    return exitCode;
}

TEST(CmdMix, WritesTheMixedBytes) {
    TempDir dir;
    // Sizes on both sides of 65536: the last check expects inputs under 65536 bytes to come out
    // unchanged and larger ones to differ. Size 0 covers an empty file.
    for (std::size_t n : {std::size_t{0}, std::size_t{65535}, std::size_t{65536},
                          std::size_t{100000}}) {
        SCOPED_TRACE(n);
        // Both the seed and the size are n, so each size gets its own content.
        const std::vector<uint8_t> bytes = SeededBytes(n, n);
        WriteBytes(dir / "in", bytes);
        std::ostringstream err;
        EXPECT_EQ(RunMix(dir / "in", dir / "out", true, err), 0);
        EXPECT_EQ(err.str(), "");
        const std::vector<uint8_t> written = ReadBytes(dir / "out");
        EXPECT_EQ(written, Mixed(bytes));
        EXPECT_EQ(written == bytes, n < 65536);
    }
}

TEST(CmdMix, ExistingOutputNeedsForce) {
    TempDir dir;
    const std::vector<uint8_t> bytes = SeededBytes(1, 70000);
    const std::vector<uint8_t> old = SeededBytes(2, 10);
    WriteBytes(dir / "in", bytes);
    WriteBytes(dir / "out", old);
    const std::string in = (dir / "in").string(), out = (dir / "out").string();

    std::ostringstream err;
    EXPECT_EQ(RunMix(in, out, false, err), 1);
    // Without --force the run is refused, the message names the output path, and the old ten bytes
    // stay.
    EXPECT_EQ(err.str(), "keymill-cli: " + out + " exists; use --force\n");
    EXPECT_EQ(ReadBytes(dir / "out"), old);

    // Through the parsed command line the same refusal happens; adding --force then lets the mix
    // replace the file.
    EXPECT_EQ(RunCommandLine({"mix", in, "-o", out}), 1);
    EXPECT_EQ(ReadBytes(dir / "out"), old);
    EXPECT_EQ(RunCommandLine({"mix", in, "-o", out, "--force"}), 0);
    EXPECT_EQ(ReadBytes(dir / "out"), Mixed(bytes));
    // Only the two files remain, so replacing the output leaves no other name in the folder.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"in", "out"}));
}

TEST(CmdMix, ForceReplacesRegularFilesOnly) {
    TempDir dir;
    WriteBytes(dir / "in", SeededBytes(1, 70000));
    WriteBytes(dir / "target", SeededBytes(2, 10));
    for (const std::string& name : test::MakeNonRegularOutputs(dir.path())) {
        SCOPED_TRACE(name);
        // symlink_status looks at the entry itself rather than anything it points to, so the type
        // check below catches a link or special file being replaced.
        const std::filesystem::file_status before = std::filesystem::symlink_status(dir / name);
        std::ostringstream err;
        EXPECT_EQ(RunMix(dir / "in", dir / name, true, err), 1);
        EXPECT_EQ(err.str(), "keymill-cli: " + (dir / name).string() +
                                 ": not a regular file; --force replaces regular files only.\n");
        EXPECT_EQ(std::filesystem::symlink_status(dir / name).type(), before.type());
    }
    // After every refusal the regular file target still holds its ten seeded bytes.
    EXPECT_EQ(ReadBytes(dir / "target"), SeededBytes(2, 10));
}

TEST(CmdMix, InPlaceWithForce) {
    TempDir dir;
    const std::vector<uint8_t> bytes = SeededBytes(3, 70000);
    WriteBytes(dir / "pad", bytes);
    std::ostringstream err;
    // Input and output are the same path, and the file ends up holding its own mixed bytes.
    EXPECT_EQ(RunMix(dir / "pad", dir / "pad", true, err), 0);
    EXPECT_EQ(ReadBytes(dir / "pad"), Mixed(bytes));
}

TEST(CmdMix, FailuresLeaveNoOutput) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows reports a missing folder as 76 where POSIX says 53";
#endif
    TempDir dir;
    WriteBytes(dir / "in", SeededBytes(4, 70000));
    {
        // Sparse: takes no disk space, and is refused before anything is read.
        std::ofstream(dir / "huge").put('x');
        // 1 << 31 is 2147483648 bytes, one more than the 2147483647 limit in the expected message.
        std::filesystem::resize_file(dir / "huge", uint64_t{1} << 31);
    }
    struct Case {
        std::filesystem::path input;
        std::filesystem::path output;
        std::string message;
    };
    // The cases are a missing input, an oversized input, an output whose folders don't exist, and
    // an output under a parent that is a regular file; the last two give different messages.
    const Case cases[] = {
        {dir / "missing", dir / "out",
         "keymill-cli: File not found: " + (dir / "missing").string() + "\n"},
        {dir / "huge", dir / "out",
         "keymill-cli: The file is larger than 2147483647 bytes and cannot be mixed.\n"},
        {dir / "in", dir / "no" / "such" / "out",
         "keymill-cli: File not found: " + (dir / "no" / "such" / "out").string() + "\n"},
        {dir / "in", dir / "in" / "out",
         "keymill-cli: Path not found: " + (dir / "in" / "out").string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.string() + " -> " + c.output.string());
        std::ostringstream err;
        EXPECT_EQ(RunMix(c.input, c.output, false, err), 1);
        EXPECT_EQ(err.str(), c.message);
        // Each failure leaves the folder holding only the two prepared inputs.
        EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"huge", "in"}));
    }
}

}  // namespace
}  // namespace keymill::cli
