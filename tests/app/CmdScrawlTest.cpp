/*
 * Checks the scrawl command, both through a full CLI11 parse and through RunScrawl directly with a
 * captured error stream. The reference pad comes from ScrawlDirectly, which drives the scrawler on
 * its own, so each run of the command is compared byte for byte with what the scrawler alone
 * makes. The tests also check what the command leaves on disk. An existing output is kept without
 * force, and non-regular outputs are never replaced. Nothing is written on failure, and stage
 * files go into the current folder when asked for.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CmdScrawl.h"
#include "app/cli/Commands.h"
#include "keymaterial/PadScrawler.h"
#include "platform/File.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

// The temporary folders, file helpers and seeded bytes of the tests.
using namespace test;

// Pad size used in every run here; the command lines pass the same value as the text "3000".
constexpr int64_t kSize = 3000;

// Reference pad: sets the target buffer and size, then runs Load, Process and Deliver in that
// order, each expected to return 0. A failing step is reported, but the buffer is still returned,
// so the byte comparison fails as well.
std::vector<uint8_t> ScrawlDirectly(const std::filesystem::path& input, int64_t size) {
    std::vector<uint8_t> pad(static_cast<std::size_t>(size));
    cPADscrawler scrawler;
    scrawler.SetTarget(pad);
    scrawler.PadSize(size);
    EXPECT_EQ(scrawler.Load(input, false), 0);
    EXPECT_EQ(scrawler.Process(), 0);
    EXPECT_EQ(scrawler.Deliver(), 0);
    return pad;
}

// Parses a command line the way keymill-cli does and returns the exit code.
int RunCommandLine(std::vector<std::string> args) {
    CLI::App app;
    app.require_subcommand(1);
    // Starts at -1, so a parse that never reaches the command leaves a value no test expects.
    int exitCode = -1;
    // Only the scrawl subcommand is registered, so every command line here must begin with
    // "scrawl".
    AddScrawlCommand(app, exitCode);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last to first
    app.parse(args);
    return exitCode;
}

TEST(CmdScrawl, WritesTheKeyMaterialOfTheFile) {
    TempDir dir;
    WriteBytes(dir / "photo.jpg", SeededBytes(1, 50000));
    const std::string input = (dir / "photo.jpg").string();
    const std::string output = (dir / "PAD").string();
    EXPECT_EQ(RunCommandLine({"scrawl", input, "--size", "3000", "-o", output}), 0);
    // The file the command writes must equal the pad the scrawler makes from the same input and
    // size.
    EXPECT_EQ(ReadBytes(dir / "PAD"), ScrawlDirectly(dir / "photo.jpg", kSize));
    // Only the input and the pad remain, so no helper file is left behind in the folder.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"PAD", "photo.jpg"}));
}

TEST(CmdScrawl, ExistingOutputNeedsForce) {
    TempDir dir;
    WriteBytes(dir / "in.bin", SeededBytes(2, 1000));
    WriteBytes(dir / "PAD", std::vector<uint8_t>{1, 2, 3});
    std::ostringstream err;
    // With force false, an existing output is refused with exit code 1.
    EXPECT_EQ(RunScrawl(dir / "in.bin", kSize, dir / "PAD", false, false, err), 1);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the tool's prefix.
    EXPECT_EQ(err.str().rfind("keymill-cli: ", 0), 0u);
    EXPECT_NE(err.str().find(" exists; use --force\n"), std::string::npos);
    // The refused run leaves the three old bytes untouched.
    EXPECT_EQ(ReadBytes(dir / "PAD"), (std::vector<uint8_t>{1, 2, 3}));

    std::ostringstream quiet;
    // With force set, the same call succeeds silently and replaces the file with the full pad.
    EXPECT_EQ(RunScrawl(dir / "in.bin", kSize, dir / "PAD", true, false, quiet), 0);
    EXPECT_EQ(quiet.str(), "");
    EXPECT_EQ(ReadBytes(dir / "PAD"), ScrawlDirectly(dir / "in.bin", kSize));
}

TEST(CmdScrawl, ForceReplacesRegularFilesOnly) {
    TempDir dir;
    WriteBytes(dir / "in.bin", SeededBytes(1, 40000));
    WriteBytes(dir / "target", SeededBytes(2, 10));
    // Each name is an output that exists but is not a regular file; SCOPED_TRACE tags any failure
    // with it.
    for (const std::string& name : test::MakeNonRegularOutputs(dir.path())) {
        SCOPED_TRACE(name);
        // symlink_status does not follow links, so the type check below sees the entry itself and
        // not what it points at.
        const std::filesystem::file_status before = std::filesystem::symlink_status(dir / name);
        std::ostringstream err;
        // Force is set, yet each of these is refused with exit code 1 and the exact message below.
        EXPECT_EQ(RunScrawl(dir / "in.bin", kSize, dir / name, true, false, err), 1);
        EXPECT_EQ(err.str(), "keymill-cli: " + (dir / name).string() +
                                 ": not a regular file; --force replaces regular files only.\n");
        EXPECT_EQ(std::filesystem::symlink_status(dir / name).type(), before.type());
    }
    // The regular file in the folder still holds its ten seeded bytes after all the refused runs.
    EXPECT_EQ(ReadBytes(dir / "target"), SeededBytes(2, 10));
}

TEST(CmdScrawl, FailuresPrintTheErrorTextAndWriteNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows reports a missing folder as 76 where POSIX says 53";
#endif
    TempDir dir;
    WriteBytes(dir / "empty.bin", std::vector<uint8_t>{});
    WriteBytes(dir / "in.bin", SeededBytes(3, 100));
    struct Case {
        std::filesystem::path input;
        int64_t size;
        std::filesystem::path output;
        std::string message;
    };
    // Each case fails at a different check. They are a missing input, an empty input and an output
    // in a missing folder. The rest are sizes of 0, a negative size and one past the upper bound
    // of 104857600.
    const std::vector<Case> cases = {
        {dir / "missing.bin", kSize, dir / "out",
         "keymill-cli: File not found: " + (dir / "missing.bin").string() + "\n"},
        {dir / "empty.bin", kSize, dir / "out",
         "keymill-cli: Input past end: " + (dir / "empty.bin").string() + "\n"},
        {dir / "in.bin", kSize, dir / "no" / "out",
         "keymill-cli: File not found: " + (dir / "no" / "out").string() + "\n"},
        {dir / "in.bin", 0, dir / "out",
         "keymill-cli: The size must be between 1 and 104857600 bytes.\n"},
        {dir / "in.bin", -5, dir / "out",
         "keymill-cli: The size must be between 1 and 104857600 bytes.\n"},
        {dir / "in.bin", 104857601, dir / "out",
         "keymill-cli: The size must be between 1 and 104857600 bytes.\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(RunScrawl(c.input, c.size, c.output, true, false, err), 1) << c.message;
        EXPECT_EQ(err.str(), c.message);
        // After every failure the folder holds only the two inputs, so a refused run writes
        // neither an output nor a partial file.
        EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"empty.bin", "in.bin"}))
            << c.message;
    }
}

TEST(CmdScrawl, DumpStagesWritesFiveFilesIntoTheCurrentFolder) {
    TempDir dir;
    WriteBytes(dir / "in.bin", SeededBytes(4, 2000));
    // Stage files go into the current folder, so the temporary folder is made current while cwd
    // lives.
    ScopedCurrentDir cwd(dir.path());
    EXPECT_EQ(RunCommandLine({"scrawl", "in.bin", "--size", "3000", "-o", "out.pad", "--force",
                              "--dump-stages"}),
              0);
    // Expected listing: both named files plus every name in kStageDumpNames, sorted to match the
    // order ListNames returns.
    std::vector<std::string> expected = {"in.bin", "out.pad"};
    for (const char* name : cPADscrawler::kStageDumpNames) {
        expected.emplace_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListNames(dir.path()), expected);
    // This stage file is expected to hold the 3000-byte pad size plus 1048576 bytes, 1051576 in
    // all.
    EXPECT_EQ(std::filesystem::file_size(dir / "04 (Scrawler2).dat"), 3000u + 1048576u);
}

TEST(CmdScrawl, SizeAndOutputAreRequired) {
    // Without --size, and below without -o, CLI11 throws RequiredError while parsing, so the
    // command never runs.
    EXPECT_THROW(RunCommandLine({"scrawl", "in.bin", "-o", "out"}), CLI::RequiredError);
    EXPECT_THROW(RunCommandLine({"scrawl", "in.bin", "--size", "10"}), CLI::RequiredError);
}

}  // namespace
}  // namespace keymill::cli
