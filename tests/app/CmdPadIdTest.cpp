/*
 * Runs the pad-id command on pads written by the test helpers and checks its exit code, stdout and
 * stderr through test::Captured. A pad that loads prints its identifier as lowercase hex on
 * stdout. A pad that does not load gives exit code 1, nothing on stdout and one error line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/CmdPadId.h"
#include "tests/app/CommandResult.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::TempDir;

using Result = test::CommandResult;

Result RunCommand(const std::filesystem::path& pad) {
    return test::Captured(
        [&](std::ostream& out, std::ostream& err) { return RunPadId(pad, out, err); });
}

TEST(CmdPadId, PrintsTheIdentifierByteZeroFirst) {
    TempDir dir;
    test::WriteSeededPad(dir / "PAD", 1);
    const Result r = RunCommand(dir / "PAD");
    EXPECT_EQ(r.exitCode, 0);
    // The fixed identifier of the pad seeded with 1.
    EXPECT_EQ(r.out, "8e8e190262374172\n");
    EXPECT_EQ(r.err, "");
    // LowerHex writes two lowercase digits per byte, in order, keeping leading zeros: 0x00 gives
    // 00 and 0x0F gives 0f.
    EXPECT_EQ(LowerHex(std::vector<uint8_t>{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
}

TEST(CmdPadId, PadThatDoesNotLoad) {
    TempDir dir;
    // One byte short of a full pad, so loading fails on length.
    test::WriteSeededPad(dir / "short", 1, test::kFullPadSize - 1);
    // The cases are a missing file, a file that is too short, and a path that exists but fails to
    // open or read.
    const struct {
        std::filesystem::path pad;
        std::string err;
    } cases[] = {
        {dir / "missing", "keymill-cli: File not found: " + (dir / "missing").string() + "\n"},
        {dir / "short", "keymill-cli: Can't load file. The file is shorter than 3293184 bytes: " +
                            (dir / "short").string() + "\n"},
        {"/proc/self/mem",
         "keymill-cli: Can't load file. The file cannot be opened or read: /proc/self/mem\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pad);
        const Result r = RunCommand(c.pad);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace keymill::cli
