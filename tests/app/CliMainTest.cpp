// keymill-cli's command line as a whole: help and version, the exit code of a
// command line that was not understood, and error lines that say which program
// and which file they are about.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/InstanceHolder.h"
#include "app/WizardLayout.h"
#include "app/cli/CliMain.h"
#include "platform/SingleInstance.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::TempDir;

// What one RunCli call left behind: its exit code (-1 until set) and everything it wrote to each
// stream.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunCliWith(const std::vector<std::string>& args) {
    // The commands write to the standard streams themselves.
    Outcome o;
    // Both streams are captured before the call and read back after it, so all text printed
    // through std::cout and std::cerr is caught.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.code = RunCli(args, std::cout, std::cerr);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

TEST(CliMain, HelpAndVersionGoToStandardOutputWithExitZero) {
    struct Case {
        std::vector<std::string> args;
        std::string shows;
    };
    // Each case names text that must appear somewhere on standard output; nothing may go to
    // standard error.
    const Case cases[] = {
        {{"--version"}, "keymill-cli " KEYMILL_VERSION},
        {{"--help"}, "Subcommands:"},
        {{"-h"}, "generate"},
        {{"generate", "--help"}, "--program-dir"},
        // The archive folder is the DIR the texts speak of.
        {{"archive", "check", "--help"}, "--archive DIR"},
        {{"archive", "backup", "--help"}, "--archive DIR"},
    };
    for (const Case& c : cases) {
        // The first and last arguments together tell the cases apart, as in "archive --help".
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const Outcome o = RunCliWith(c.args);
        EXPECT_EQ(o.code, 0);
        EXPECT_NE(o.out.find(c.shows), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
}

TEST(CliMain, UsageErrorsExitWithTwoAndSaySo) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Usage errors must all exit with 2, begin with the program name and also point at --help,
    // while standard output stays empty.
    const Case cases[] = {
        {{}, "keymill-cli: A subcommand is required"},
        {{"frobnicate"}, "keymill-cli: unknown command 'frobnicate'\n"},
        {{"frobnicate", "--force"}, "keymill-cli: unknown command 'frobnicate'\n"},
        {{"analyze"}, "keymill-cli: FILE is required"},
        {{"analyze", "a", "b"}, "keymill-cli: The following argument was not expected: b"},
        {{"mix", "in"}, "keymill-cli: --output is required"},
        {{"sha256", "--bogus", "x"}, "keymill-cli: The following argument"},
        {{"generate", "--program-dir", "/", "--variant", "3"}, "keymill-cli: --variant"},
        {{"acquire", "--size", "10", "-o", "/nonexistent/x"}, "keymill-cli: Give either"},
    };
    for (const Case& c : cases) {
        // The empty command line has no first argument to trace by.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        const Outcome o = RunCliWith(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(CliMain, FailuresNameTheFileTheyAreAbout) {
    TempDir dir;
    const std::string missing = (dir / "missing").string();
    const std::string in = (dir / "in").string();
    const std::string out = (dir / "out").string();
    // The output is checked first: a missing input is named when the output is free.
    const std::string fresh = (dir / "fresh").string();
    // The input holds 1000 seeded bytes; the 10-byte output exists only so that writing over it is
    // refused without --force.
    test::WriteBytes(dir / "in", test::SeededBytes(3, 1000));
    test::WriteBytes(dir / "out", test::SeededBytes(4, 10));
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"analyze", missing}, "keymill-cli: File not found: " + missing + "\n"},
        {{"mix", missing, "-o", fresh}, "keymill-cli: File not found: " + missing + "\n"},
        {{"mix", in, "-o", out}, "keymill-cli: " + out + " exists; use --force\n"},
        {{"scrawl", in, "--size", "100", "-o", out},
         "keymill-cli: " + out + " exists; use --force\n"},
        {{"pad-id", missing}, "keymill-cli: File not found: " + missing + "\n"},
        {{"sha256", missing}, "keymill-cli: File not found: " + missing + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome o = RunCliWith(c.args);
        // Failures that are not usage errors exit with 1, and standard error must be exactly the
        // one line shown.
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.err, c.says);
    }
}

// Commands that change no installation never take the single-instance lock:
// they run while the wizard (or a generate) works.
TEST(CliMain, CommandsThatChangeNoInstallationRunBesideKeymill) {
    SingleInstance running;
    // The test takes the single-instance lock under the wizard's name itself. If that fails,
    // another instance already holds it and the check would prove nothing, so the test is skipped.
    if (!running.Acquire(wiz::kMutexName, InstanceHolderRecord(kWizardFrontEnd, "/srv/T/"))) {
        GTEST_SKIP() << "a Keymill is running on this machine";
    }
    TempDir dir;
    const std::string file = (dir / "bytes").string();
    test::WriteBytes(dir / "bytes", test::SeededBytes(9, 4096));
    // Only commands that read a file or list ports; check-file is told to expect the 4096 bytes
    // the file holds.
    const std::vector<std::vector<std::string>> commands = {
        {"sha256", file}, {"analyze", file}, {"check-file", file, "--size", "4096"},
        {"phr", file},    {"ports"},         {"pad-id", file},
    };
    // With the lock held here, no command may complain that something is running or end with a
    // usage error; whether it otherwise succeeds is not checked.
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front());
        const Outcome o = RunCliWith(args);
        EXPECT_EQ(o.err.find("running"), std::string::npos) << o.err;
        EXPECT_NE(o.code, 2) << o.err;
    }
}

}  // namespace
}  // namespace keymill::cli
