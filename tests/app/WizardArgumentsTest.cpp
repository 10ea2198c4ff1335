/*
 * Tests how the wizard's command line is read and how the result becomes start-up options. Parse
 * builds a real argv and captures what the parser writes to out and err, so each table case can
 * check the exit code, the program folder and the printed text together. A case with no exit code
 * is one where start-up goes on. The second test checks that a given folder stops the Wine prefix
 * search and that a relative folder is resolved against the current directory.
 */
#include "app/WizardArguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace keymill {
namespace {

struct Parsed {
    WizardArguments arguments;
    std::string out;
    std::string err;
};

// Puts "keymill" in front as argv[0]; the pointers in argv stay valid because args lives until the
// parser returns.
Parsed Parse(std::vector<std::string> args, bool leaveUnknown) {
    args.insert(args.begin(), "keymill");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    Parsed p;
    p.arguments =
        ParseWizardArguments(static_cast<int>(argv.size()), argv.data(), leaveUnknown, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(WizardArguments, CommandLines) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        bool leaveUnknown;
        std::optional<int> exitCode;  // only zero or not counts
        std::string programDir;
        std::string printed;  // a part of what goes to out (exit 0) or err
    } cases[] = {
        {{}, false, std::nullopt, "", ""},
        {{"--program-dir", folder}, false, std::nullopt, folder, ""},
        {{"--program-dir=" + folder}, false, std::nullopt, folder, ""},
        // Qt's options pass the first reading and are gone by the second.
        {{"-platform", "offscreen", "--program-dir", folder}, true, std::nullopt, folder, ""},
        {{"--program-dir", folder + "/nowhere"}, false, 1, "", "nowhere"},
        {{"--program-dir"}, false, 1, "", "--program-dir"},
        {{"--unknown"}, false, 1, "", "--unknown"},
        {{"--help"}, true, 0, "", "--program-dir"},
        {{"--version"}, true, 0, "", "keymill 0.1.0"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's first argument, or "(none)" for an empty command
        // line.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        Parsed p = Parse(c.args, c.leaveUnknown);
        EXPECT_EQ(p.arguments.exitCode.has_value(), c.exitCode.has_value());
        if (c.exitCode && p.arguments.exitCode) {
            EXPECT_EQ(*p.arguments.exitCode == 0, *c.exitCode == 0);
        }
        // The folder and an empty err are checked only when start-up goes on; a failing case
        // leaves the folder unchecked.
        if (!c.exitCode) {
            EXPECT_EQ(p.arguments.programDir.string(), c.programDir);
            EXPECT_TRUE(p.err.empty()) << p.err;
        }
        // An empty optional never equals 0, so cases with no exit code search err; an empty
        // printed string is found in any text.
        const std::string& shown = c.exitCode == 0 ? p.out : p.err;
        EXPECT_NE(shown.find(c.printed), std::string::npos) << shown;
    }
}

TEST(WizardArguments, AFolderGivenIsNotSearchedPast) {
    WizardArguments none;
    EXPECT_TRUE(StartUpOptionsFor(none).searchWinePrefixes);
    EXPECT_TRUE(StartUpOptionsFor(none).programFolder.empty());
    WizardArguments given;
    // "/srv/tessarin", or the same under the current drive on Windows.
    const std::filesystem::path absolute =
        std::filesystem::current_path().root_path() / "srv" / "tessarin";
    given.programDir = absolute;
    EXPECT_FALSE(StartUpOptionsFor(given).searchWinePrefixes);
    EXPECT_EQ(StartUpOptionsFor(given).programFolder, absolute);
    // A relative folder is resolved, so "Tessarin" becomes current_path() / "Tessarin".
    WizardArguments relative;
    relative.programDir = "Tessarin";
    EXPECT_EQ(StartUpOptionsFor(relative).programFolder,
              std::filesystem::current_path() / "Tessarin");
}

}  // namespace
}  // namespace keymill
