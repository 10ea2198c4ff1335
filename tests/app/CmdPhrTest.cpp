/*
 * Runs the phr command on files made by test::WritePhrFile and checks what it prints. A file that
 * loads gives its status, format and pad identifier, then one letter-named line for each used
 * entry. A file that does not load prints only its status on stdout and a message on stderr, with
 * exit code 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/CmdPhr.h"
#include "tests/app/CommandResult.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::PhrContent;
using test::TempDir;

using Result = test::CommandResult;

Result RunCommand(const std::filesystem::path& file) {
    return test::Captured(
        [&](std::ostream& out, std::ostream& err) { return RunPhr(file, out, err); });
}

// Only format 0 gets a seed, here three zero bytes. Both formats share the pad identifier and the
// two used entries.
PhrContent Content(uint8_t format) {
    PhrContent c;
    c.format = format;
    if (format == 0) {
        c.seed = {0, 0, 0};
    }
    c.padId = {0x8e, 0x8e, 0x19, 0x02, 0x62, 0x37, 0x41, 0x72};
    // Index 1 prints as B and index 7 as H, so a used entry's letter is A plus its index; entries
    // left unset print nothing.
    c.entries[1] = {true, {0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0x07}};
    c.entries[7] = {true, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    return c;
}

TEST(CmdPhr, UsedEntriesInLetterOrder) {
    TempDir dir;
    for (uint8_t format : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(format);
        test::WritePhrFile(dir / "vel.phr", Content(format));
        const Result r = RunCommand(dir / "vel.phr");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "status=0\nformat=" + std::to_string(format) +
                             "\npadId=8e8e190262374172\nB=b0b1b2b3b4b5b607\nH=0011223344556677\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(CmdPhr, FilesThatDoNotLoadPrintOnlyTheStatus) {
    TempDir dir;
    std::vector<uint8_t> bytes = test::PhrFileBytes(Content(1));
    // Dropping the last byte makes loading fail with status -1 and the incorrect-entries message.
    bytes.pop_back();
    test::WriteBytes(dir / "short.phr", bytes);
    // The status is still printed on stdout when loading fails, and an empty file name gets its
    // own status and message.
    const struct {
        std::filesystem::path file;
        std::string out;
        std::string err;
    } cases[] = {
        {dir / "short.phr", "status=-1\n",
         "keymill-cli: The file contains incorrect entries: " + (dir / "short.phr").string() +
             "\n"},
        {dir / "missing", "status=53\n",
         "keymill-cli: File not found: " + (dir / "missing").string() + "\n"},
        {"", "status=52\n", "keymill-cli: Bad file name or number: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r = RunCommand(c.file);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace keymill::cli
