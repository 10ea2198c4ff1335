/*
 * Tests RunCheckValue, which reads one passphrase line from an input stream and prints a
 * 16-hex-digit value for it against a PAD file. The fixture writes a seeded PAD into a temporary
 * folder before each test. Run feeds a string as the input and captures the exit code, the output
 * and the error text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/CmdCheckValue.h"
#include "app/cli/SecretLine.h"
#include "tests/app/CommandResult.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

using test::TempDir;

using Result = test::CommandResult;

class CmdCheckValue : public ::testing::Test {
protected:
    void SetUp() override { test::WriteSeededPad(dir_ / "PAD", 2); }

    Result Run(const std::string& input) {
        std::istringstream in(input);
        return test::Captured([&](std::ostream& out, std::ostream& err) {
            return RunCheckValue(dir_ / "PAD", in, out, err);
        });
    }

    TempDir dir_;
};

TEST_F(CmdCheckValue, OnePassphraseLineWhateverItsEnd) {
    // LF, CR LF, no line end and a following second line all give the same value, because only the
    // first line counts.
    for (const char* input : {"abc\n", "abc\r\n", "abc", "abc\nsecond line\n"}) {
        SCOPED_TRACE(input);
        const Result r = Run(input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "07c5c6fa1c6060f6\n");
        EXPECT_EQ(r.err, "");
    }
    // Non-ASCII UTF-8 text is accepted and gives its own value.
    EXPECT_EQ(Run("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n").out, "c97c49ebdb66850d\n");
    EXPECT_EQ(Run(std::string(64, 'q') + "\n").out, "317c7fcc5e14f082\n");
}

TEST_F(CmdCheckValue, OverlongLineIsRefusedNotBuffered) {
    // The reader stops keeping bytes at its limit instead of growing a string.
    const Result r = Run(std::string(kMaxPassphraseLine + 1, 'q') + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "The passphrase line is too long.\n");
    // A line of exactly the limit is read (what counts of it is the check's business).
    EXPECT_NE(Run(std::string(kMaxPassphraseLine, 'q') + "\r\n").err,
              "The passphrase line is too long.\n");
}

TEST_F(CmdCheckValue, RefusedPassphrases) {
    // This input holds a character the check does not accept, and it is refused with a
    // two-paragraph message.
    Result r = Run("snow \xE2\x98\x83\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "keymill-cli: The passphrase contains characters in Unicode format.\n\n"
              "This is not supported in this program version.\n");
    // Empty input and an empty line both count as a passphrase of length zero.
    for (const char* input : {"", "\n", "\r\n"}) {
        r = Run(input);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "keymill-cli: The passphrase must be at least 1 characters long!\n");
    }
}

TEST_F(CmdCheckValue, PadThatDoesNotLoad) {
    // With the PAD gone, the run fails and the error names the missing file.
    std::filesystem::remove(dir_ / "PAD");
    const Result r = Run("abc\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keymill-cli: File not found: " + (dir_ / "PAD").string() + "\n");
}

}  // namespace
}  // namespace keymill::cli
