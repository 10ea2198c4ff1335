/*
 * Checks the version-info command, which reads the version record of a Windows executable and
 * prints it as name=value lines. The executables are built in memory by the pe test writer from a
 * record. Each test therefore controls the translations and string tables it reads back. The tests
 * cover the full listing of a host record and the choice of string table, by default and by
 * --language. They also cover refusals, which go to the error stream with exit code 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/CmdVersionInfo.h"
#include "tests/app/CommandResult.h"
#include "tests/support/TempDir.h"
#include "tools/pe/PeWriter.h"

namespace keymill::cli {
namespace {

using test::TempDir;
using test::WriteBytes;

using Result = test::CommandResult;

// An empty language leaves the choice of translation to the command.
Result RunCommand(const std::string& file, const std::string& language = {}) {
    return test::Captured([&](std::ostream& out, std::ostream& err) {
        return RunVersionInfo(file, language, out, err);
    });
}

TEST(CmdVersionInfo, PrintsTheRecordOfAHost) {
    TempDir dir;
    const std::string exe = (dir / "vel.exe").string();
    WriteBytes(exe, pe::ImageWithVersion(pe::HostRecord(2, 4)));
    const Result r = RunCommand(exe);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // Translation prints language and code page in lowercase hex separated by a space. StringTable
    // shows the same eight digits in uppercase with no space.
    EXPECT_EQ(r.out,
              "Translation=0409 04b0\n"
              "StringTable=040904B0\n"
              "CompanyName=Tessarin\n"
              "FileDescription=Tessarin-Encryption Software\n"
              "FileVersion=2.4.0.0\n"
              "InternalName=Tessarin\n"
              "OriginalFilename=vel.exe\n"
              "LegalCopyright=Tessarin\n"
              "ProductName=Tessarin\n"
              "ProductVersion=2.4.0.0\n"
              "FixedFileVersion=2.4.0.0\n"
              "FixedProductVersion=2.4.0.0\n");
}

TEST(CmdVersionInfo, ChoosesTheTranslationAsStartUpDoesOrAsAsked) {
    TempDir dir;
    const std::string exe = (dir / "vel.exe").string();
    pe::VersionRecord record = pe::HostRecord(2, 3, 0x0407);
    // Two translations: code page 1200 prints as 04b0 and 1252 as 04e4 in the output below.
    record.translations = {{0x0409, 1200}, {0x0407, 1252}};
    // A value holding a CRLF checks that line breaks inside values are escaped rather than
    // printed.
    record.stringTables.front().values.emplace_back("Comments", "eins\r\nzwei");
    pe::VersionRecord english = pe::HostRecord(2, 3, 0x0409);
    english.stringTables.front().values = {{"ProductName", "Tessarin"}};
    // The second string table holds only ProductName.
    record.stringTables.push_back(english.stringTables.front());
    WriteBytes(exe, pe::ImageWithVersion(record));

    // English has no description, so the German texts are shown.
    Result r = RunCommand(exe);
    EXPECT_EQ(r.exitCode, 0);
    // Translations and tables are both listed in the order the record holds them.
    EXPECT_NE(r.out.find("Translation=0409 04b0\nTranslation=0407 04e4\n"
                         "StringTable=040704E4\nStringTable=040904B0\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("FileDescription=Tessarin-Encryption Verschl\xC3\xBCsselung\n"),
              std::string::npos);
    // CR and LF inside the value come out as the two-character escapes backslash r and backslash
    // n.
    EXPECT_NE(r.out.find("Comments=eins\\r\\nzwei\n"), std::string::npos);

    // Asking for 409 picks the English table, so FileDescription is absent and only ProductName
    // shows; three digits are accepted.
    r = RunCommand(exe, "409");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("FileDescription="), std::string::npos);
    EXPECT_NE(r.out.find("ProductName=Tessarin\n"), std::string::npos);
}

TEST(CmdVersionInfo, RefusalsGoToStandardError) {
    TempDir dir;
    WriteBytes(dir / "plain.exe", pe::ImageWithoutResources());
    // More than 64 bytes of plain text, which must still be refused as not an executable.
    test::WriteText(dir / "notes.txt", "just text, long enough to hold a header of sixty-four bytes....");
    WriteBytes(dir / "vel.exe", pe::ImageWithVersion(pe::HostRecord(2, 4)));
    struct Case {
        std::string file;
        std::string language;
        std::string message;
    } cases[] = {
        {(dir / "missing.exe").string(), "", "File not found: " + (dir / "missing.exe").string()},
        {(dir / "notes.txt").string(), "", "The file is not a Windows executable"},
        {(dir / "plain.exe").string(), "", "The file has no version information"},
        {(dir / "vel.exe").string(), "04x7", "--language takes four hexadecimal digits"},
        {(dir / "vel.exe").string(), "10407", "--language takes four hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.language);
        const Result r = RunCommand(c.file, c.language);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // The message is searched for within the error text rather than compared whole.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace keymill::cli
