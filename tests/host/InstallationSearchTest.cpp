/*
 * Checks how Tessarin installations are found in Wine prefixes, by building prefix folders under a
 * temporary folder and handing the search a fake environment in place of the process's own. The
 * table-driven test covers which prefixes are searched and the order of what is found. The other
 * tests cover what counts as an installation and the list of prefixes built from HOME and
 * WINEPREFIX alone, with no file system involved.
 */
#include "host/InstallationSearch.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Environment = std::map<std::string, std::string>;

// Builds a lookup that answers from a private copy of `env`, so the map may go out of scope before
// the lookup is called; a name that is not in the map gives std::nullopt, as an unset variable
// would.
EnvironmentLookup LookupIn(Environment env) {
    return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

constexpr const char* kX86 = "Program Files (x86)";
constexpr const char* kPlain = "Program Files";

// A vel.exe in `prefix` (relative to the test folder) under `programFiles`.
struct Installed {
    std::string prefix;
    std::string programFiles;
};

// Folder names relative to the test folder: "home" is HOME, so "home/.wine"
// is the default prefix, "games" a prefix named by WINEPREFIX.
struct Layout {
    const char* what;
    std::vector<Installed> installed;
    std::optional<std::string> winePrefix;  // relative to the test folder unless absolute
    std::vector<std::string> expected;      // program folders, relative to the test folder
};

// Gives the folder a Tessarin installation lives in, e.g. prefix "home/.wine" and kX86 give
// "home/.wine/drive_c/Program Files (x86)/Tessarin".
fs::path TessarinIn(const fs::path& prefix, const std::string& programFiles) {
    return prefix / "drive_c" / programFiles / "Tessarin";
}

TEST(InstallationSearch, WinePrefixLayoutsAndWhatIsFound) {
    const Layout layouts[] = {
        {"no prefix at all", {}, std::nullopt, {}},
        {"WINEPREFIX names a prefix without Tessarin", {}, "games", {}},
        {"~/.wine only, 32-bit folder",
         {{"home/.wine", kX86}},
         std::nullopt,
         {"home/.wine/drive_c/Program Files (x86)/Tessarin/"}},
        {"~/.wine only, 64-bit folder",
         {{"home/.wine", kPlain}},
         std::nullopt,
         {"home/.wine/drive_c/Program Files/Tessarin/"}},
        {"$WINEPREFIX only",
         {{"games", kX86}},
         "games",
         {"games/drive_c/Program Files (x86)/Tessarin/"}},
        {"a prefix not named by WINEPREFIX is not searched", {{"games", kX86}}, std::nullopt, {}},
        {"WINEPREFIX set, Tessarin only in ~/.wine",
         {{"home/.wine", kX86}},
         "games",
         {"home/.wine/drive_c/Program Files (x86)/Tessarin/"}},
        {"both prefixes: WINEPREFIX first",
         {{"home/.wine", kX86}, {"games", kPlain}},
         "games",
         {"games/drive_c/Program Files/Tessarin/",
          "home/.wine/drive_c/Program Files (x86)/Tessarin/"}},
        {"32- and 64-bit folders of one prefix: 32-bit first",
         {{"home/.wine", kPlain}, {"home/.wine", kX86}},
         std::nullopt,
         {"home/.wine/drive_c/Program Files (x86)/Tessarin/",
          "home/.wine/drive_c/Program Files/Tessarin/"}},
        {"WINEPREFIX is ~/.wine: searched once",
         {{"home/.wine", kX86}},
         "home/.wine/",
         {"home/.wine/drive_c/Program Files (x86)/Tessarin/"}},
        {"a relative WINEPREFIX is ignored, as Wine refuses it",
         {{"home/.wine", kX86}},
         "relative/prefix",
         {"home/.wine/drive_c/Program Files (x86)/Tessarin/"}},
    };
    // Each layout gets a fresh TempDir, so folders made for one case cannot be found in the next.
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TempDir dir;
        for (const Installed& i : layout.installed) {
            fs::path folder = TessarinIn(dir.path() / i.prefix, i.programFiles);
            fs::create_directories(folder);
            // Only the name and kind of vel.exe matter to the search, so two bytes of content are
            // enough.
            test::WriteText(folder / "vel.exe", "MZ");
        }
        // HOME is always set, so "home/.wine" is the default prefix even in cases that never
        // create it.
        Environment env{{"HOME", (dir.path() / "home").string()}};
        if (layout.winePrefix) {
            const std::string& p = *layout.winePrefix;
            // Values starting with "relative" are passed through unjoined so that WINEPREFIX
            // really is a relative path; all other values are made absolute under the test folder,
            // keeping any trailing slash, as in "home/.wine/".
            env["WINEPREFIX"] = p.rfind("relative", 0) == 0 ? p : (dir.path() / p).string();
        }
        std::vector<std::string> found;
        for (const fs::path& folder : FindTessarinInWinePrefixes(LookupIn(env))) {
            // The expected strings end in '/', and lexically_relative keeps a trailing empty
            // element, so the search must return each folder with a trailing separator.
            found.push_back(folder.lexically_relative(dir.path()).string());
        }
        EXPECT_EQ(found, layout.expected);
    }
}

TEST(InstallationSearch, OnlyAFileNamedVelExeCounts) {
    TempDir dir;
    const fs::path prefix = dir.path() / "home" / ".wine";
    // A Tessarin folder left behind by an uninstaller, and one whose vel.exe
    // is a folder: neither is an installation.
    fs::create_directories(TessarinIn(prefix, kX86));
    // A folder named vel.exe passes a plain existence check, so the search must test for a regular
    // file.
    fs::create_directories(TessarinIn(prefix, kPlain) / "vel.exe");
    EXPECT_TRUE(
        FindTessarinInWinePrefixes(LookupIn({{"HOME", (dir.path() / "home").string()}})).empty());
}

TEST(InstallationSearch, PrefixesSearchedAreNamedInOrder) {
    // WINEPREFIX comes first and each prefix is returned with one trailing separator.
    EXPECT_EQ(WinePrefixesOf(LookupIn({{"HOME", "/home/ada"}, {"WINEPREFIX", "/srv/wine"}})),
              (std::vector<fs::path>{"/srv/wine/", "/home/ada/.wine/"}));
    // An empty WINEPREFIX counts as unset.
    EXPECT_EQ(WinePrefixesOf(LookupIn({{"HOME", "/home/ada"}, {"WINEPREFIX", ""}})),
              (std::vector<fs::path>{"/home/ada/.wine/"}));
    // "/./" and the doubled slash still name ~/.wine, so only one entry remains, in WINEPREFIX's
    // spelling, with its trailing slashes reduced to one.
    EXPECT_EQ(
        WinePrefixesOf(LookupIn({{"HOME", "/home/ada"}, {"WINEPREFIX", "/home/ada/./.wine//"}})),
        (std::vector<fs::path>{"/home/ada/./.wine/"}));
    // With neither HOME nor WINEPREFIX there is no prefix to search.
    EXPECT_TRUE(WinePrefixesOf(LookupIn({})).empty());
}

}  // namespace
}  // namespace keymill
