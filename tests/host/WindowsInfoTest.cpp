/*
 * Checks C_WINDOWS_INFO, which answers Windows-style questions about language, system version and
 * standard folders. It draws these answers from a SystemFolderSettings holding an environment
 * lookup, a program folder and system locale files, so each test builds its own environment
 * instead of reading the process's. Folder answers carry exactly one trailing separator, or are
 * empty when there is nothing to build them on. A program folder under a drive_c folder switches
 * the folder answers to that prefix's layout. Free helpers for version flags, the host folder, the
 * program files choice and separators are tested directly too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/WindowsInfo.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteText;

using Environment = std::map<std::string, std::string>;

EnvironmentLookup LookupIn(Environment env) {
    // The map is moved into the lambda, so the lookup owns its copy. An absent name gives nullopt,
    // which differs from a name set to an empty string.
    return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

C_WINDOWS_INFO InfoFor(Environment env, fs::path programFolder = "/usr/local/lib/keymill") {
    SystemFolderSettings settings;
    settings.environment = LookupIn(std::move(env));
    // An empty programFolder makes the class use the running program's folder, as
    // ProgramTemporaryAndSystemFolders shows. The default keeps results independent of where the
    // test binary lies.
    settings.programFolder = std::move(programFolder);
    return C_WINDOWS_INFO(std::move(settings));
}

// Matches the single trailing separator the class puts on folders.
std::string Slashed(const fs::path& p) { return p.string() + "/"; }

TEST(WindowsInfo, UserInterfaceLanguageFromTheLocaleVariables) {
    struct Case {
        Environment env;
        uint16_t expected;
    } cases[] = {
        {{}, 0},
        {{{"LANG", "C"}}, 0},
        {{{"LANG", "POSIX"}}, 0},
        {{{"LANG", "C.UTF-8"}}, 0},
        {{{"LANG", "de_CH.UTF-8"}}, 0x0807},
        {{{"LANG", "de_DE.UTF-8"}}, 0x0407},
        {{{"LANG", "de"}}, 0x0407},
        {{{"LANG", "de_AT"}}, 0x0C07},
        {{{"LANG", "de_LU"}}, 0x1007},
        {{{"LANG", "de_LI.UTF-8"}}, 0x1407},
        {{{"LANG", "de_DE@euro"}}, 0x0407},
        {{{"LANG", "de_BE.UTF-8"}}, 0x0407},  // territory without an identifier: the language's
        {{{"LANG", "fr"}}, 0x040C},
        {{{"LANG", "fr_FR.UTF-8"}}, 0x040C},
        {{{"LANG", "en_US.UTF-8"}}, 0x0409},
        {{{"LANG", "en_GB.UTF-8"}}, 0x0809},
        {{{"LANG", "en"}}, 0x0409},
        {{{"LANG", "hu_HU.UTF-8"}}, 0x040E},
        {{{"LANG", "tr_TR.UTF-8"}}, 0x041F},
        {{{"LANG", "ko_KR.UTF-8"}}, 0x0412},
        {{{"LANG", "zh_TW.UTF-8"}}, 0x0404},
        {{{"LANG", "zh_CN.UTF-8"}}, 0x0804},
        {{{"LANG", "eo"}}, 0},
        {{{"LANG", ""}}, 0},
        // Precedence: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
        {{{"LANGUAGE", "de_CH:en_US"}, {"LANG", "en_US.UTF-8"}}, 0x0807},
        {{{"LANGUAGE", ":fr"}, {"LANG", "en_US.UTF-8"}}, 0x040C},
        {{{"LANGUAGE", ""}, {"LANG", "de_AT.UTF-8"}}, 0x0C07},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR"}}, 0x0809},
        {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR"}}, 0x0407},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, 0},
    };
    // The codeset and any @modifier are dropped. A territory without its own value takes the bare
    // language's value, so de_BE matches de. C, POSIX, unknown languages and an empty value give
    // 0.
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        // LANGUAGE is a colon-separated list whose first non-empty entry counts. An empty LANGUAGE
        // falls through, but LC_ALL=C stops the search with 0.
        EXPECT_EQ(InfoFor(c.env).UserInterfaceLanguage(), c.expected);
    }
}

TEST(WindowsInfo, LocaleLanguages) {
    TempDir dir;
    WriteText(dir / "locale", "# system locale\nLANG=\"de_AT.UTF-8\"\nLC_TIME=en_GB\n");
    SystemFolderSettings settings;
    settings.environment = LookupIn({{"LC_ALL", "fr_CH.UTF-8"}, {"LANG", "de_DE"}});
    settings.programFolder = dir.path();
    settings.systemLocaleFiles = {dir / "missing", dir / "locale"};
    C_WINDOWS_INFO info(std::move(settings));
    // LC_ALL outranks LANG here too.
    EXPECT_EQ(info.UserLocaleLanguage(), 0x100C);
    // The first readable file is used. Its quoted LANG value gives the same result as de_AT above,
    // and its comment and LC_TIME lines are passed over.
    EXPECT_EQ(info.SystemLocaleLanguage(), 0x0C07);

    SystemFolderSettings none;
    none.environment = LookupIn({});
    none.programFolder = dir.path();
    none.systemLocaleFiles = {dir / "missing"};
    C_WINDOWS_INFO bare(std::move(none));
    // No variables and no readable locale file give 0 for both.
    EXPECT_EQ(bare.UserLocaleLanguage(), 0);
    EXPECT_EQ(bare.SystemLocaleLanguage(), 0);
}

TEST(WindowsInfo, VersionFlags) {
    struct Case {
        OsVersion version;
        WindowsVersionFlags flags;
    } cases[] = {
        {{5, 0, 2}, {1, 0, 0, 0}},
        {{5, 1, 2}, {1, 1, 0, 0}},
        {{6, 0, 2}, {1, 1, 1, 0}},
        {{6, 1, 2}, {1, 1, 1, 0}},
        {{6, 2, 2}, {1, 1, 1, 1}},
        {{6, 3, 2}, {1, 1, 1, 1}},
        {{10, 0, 2}, {1, 1, 1, 1}},  // minor 0, still later than 8
        {{4, 10, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
        // Each flag implies the ones before it, and major version 4 sets none of them.
        WindowsVersionFlags f = VersionFlagsFor(c.version);
        EXPECT_EQ(f.ntFamily, c.flags.ntFamily);
        EXPECT_EQ(f.xpOrLater, c.flags.xpOrLater);
        EXPECT_EQ(f.vistaOrLater, c.flags.vistaOrLater);
        EXPECT_EQ(f.eightOrLater, c.flags.eightOrLater);
    }
    // This platform counts as a current system.
    C_WINDOWS_INFO info = InfoFor({});
    EXPECT_EQ(info.NtFamily(), 1);
    EXPECT_EQ(info.VistaOrLater(), 1);
    EXPECT_EQ(info.EightOrLater(), 1);
}

TEST(WindowsInfo, ApplicationDataAndProgramFiles) {
    TempDir home;
    C_WINDOWS_INFO plain = InfoFor({{"HOME", home.path().string()}});
    // Without XDG variables, app data is $HOME/.config, local app data is $HOME/.local/share and
    // the profile is $HOME itself.
    EXPECT_EQ(plain.StandardFolder(shell_folder::kRoamingAppData).string(),
              Slashed(home / ".config"));
    EXPECT_EQ(plain.StandardFolder(shell_folder::kProgramFiles).string(), "/opt/");
    EXPECT_EQ(plain.StandardFolder(shell_folder::kProfile).string(), Slashed(home.path()));
    EXPECT_EQ(plain.StandardFolder(shell_folder::kLocalAppData).string(),
              Slashed(home / ".local/share"));

    C_WINDOWS_INFO xdg =
        InfoFor({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", "/srv/config///"}});
    // An absolute XDG_CONFIG_HOME replaces $HOME/.config, with its repeated slashes collapsed to
    // one.
    EXPECT_EQ(xdg.StandardFolder(shell_folder::kRoamingAppData).string(), "/srv/config/");

    // A relative XDG_CONFIG_HOME is invalid and ignored.
    C_WINDOWS_INFO relative =
        InfoFor({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", "config"}});
    EXPECT_EQ(relative.StandardFolder(shell_folder::kRoamingAppData).string(),
              Slashed(home / ".config"));

    // Nothing to build on: empty, never a lone separator.
    C_WINDOWS_INFO homeless = InfoFor({});
    EXPECT_TRUE(homeless.StandardFolder(shell_folder::kRoamingAppData).empty());
    EXPECT_TRUE(homeless.StandardFolder(shell_folder::kDocuments).empty());
    // A folder id the class does not know is empty as well.
    EXPECT_TRUE(homeless.StandardFolder(12345).empty());
}

TEST(WindowsInfo, UserFoldersComeFromUserDirsFile) {
    TempDir home;
    fs::create_directories(home / "Schreibtisch");
    fs::create_directories(home / "Dokumente mit \"Zitat\"");
    fs::create_directories(home / "elsewhere" / "Bilder");
    fs::create_directories(home / ".config");
    // user-dirs.dirs holds NAME="value" lines. $HOME is expanded and backslash-escaped quotes are
    // unescaped.
    WriteText(home / ".config" / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente mit \\\"Zitat\\\"\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
              "XDG_PICTURES_DIR=\"" + (home / "elsewhere" / "Bilder").string() + "\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
              "XDG_VIDEOS_DIR=\"Videos\"\n");
    C_WINDOWS_INFO info = InfoFor({{"HOME", home.path().string()}});
    EXPECT_EQ(info.StandardFolder(shell_folder::kDesktop).string(), Slashed(home / "Schreibtisch"));
    EXPECT_EQ(info.StandardFolder(shell_folder::kDocuments).string(),
              Slashed(home / "Dokumente mit \"Zitat\""));
    EXPECT_EQ(info.StandardFolder(shell_folder::kPictures).string(),
              Slashed(home / "elsewhere" / "Bilder"));
    // Named but missing on disk, or not a valid entry: no folder.
    EXPECT_TRUE(info.StandardFolder(shell_folder::kMusic).empty());
    // Videos names a relative path, which is not taken.
    EXPECT_TRUE(info.StandardFolder(shell_folder::kVideos).empty());

    // The file follows XDG_CONFIG_HOME; without it the user has none of these.
    C_WINDOWS_INFO other =
        InfoFor({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home / "none").string()}});
    // XDG_CONFIG_HOME points at a folder without user-dirs.dirs, so none of these folders are
    // found.
    EXPECT_TRUE(other.StandardFolder(shell_folder::kDesktop).empty());
    EXPECT_TRUE(other.StandardFolder(shell_folder::kPictures).empty());
}

TEST(WindowsInfo, WinePrefixGivesThePrefixFolders) {
    // Nothing here exists on disk, so the prefix is recognised from the path alone.
    const fs::path prefix = "/home/anna/.wine";
    const fs::path driveC = prefix / "drive_c";
    const Environment env = {{"HOME", "/home/anna"}, {"USER", "anna"}};
    struct Case {
        fs::path programFolder;
        std::string programFiles;
        std::string hostFolder;
    } cases[] = {
        {driveC / "Program Files" / "Tessarin", Slashed(driveC / "Program Files"),
         Slashed(driveC / "users/anna/AppData/Roaming/Tessarin")},
        {driveC / "Program Files (x86)" / "Tessarin", Slashed(driveC / "Program Files (x86)"),
         Slashed(driveC / "users/anna/AppData/Roaming/Tessarin")},
        {driveC / "program files" / "Tessarin", Slashed(driveC / "program files"),
         Slashed(driveC / "users/anna/AppData/Roaming/Tessarin")},
        // In the prefix but not under program files: the host keeps its data beside it.
        {driveC / "Tools" / "Tessarin", Slashed(driveC / "Program Files"),
         Slashed(driveC / "Tools/Tessarin")},
    };
    // Program files is the prefix folder holding the program, matched without regard to case, and
    // otherwise "Program Files". The host moves its data to AppData/Roaming only when the program
    // lies in program files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder.string());
        C_WINDOWS_INFO info = InfoFor(env, c.programFolder);
        fs::path programFiles = info.StandardFolder(shell_folder::kProgramFiles);
        fs::path appData = info.StandardFolder(shell_folder::kRoamingAppData);
        EXPECT_EQ(programFiles.string(), c.programFiles);
        // Program Files (x86) is the same in every case.
        EXPECT_EQ(info.StandardFolder(shell_folder::kProgramFilesX86).string(),
                  Slashed(driveC / "Program Files (x86)"));
        // App data is built from the user name under drive_c/users.
        EXPECT_EQ(appData.string(), Slashed(driveC / "users/anna/AppData/Roaming"));
        EXPECT_EQ(HostFolderFor(info.ProgramFolder(), programFiles, appData).string(),
                  c.hostFolder);
        EXPECT_EQ(info.WindowsFolder().string(), Slashed(driveC / "windows"));
        EXPECT_EQ(info.SystemFolder().string(), Slashed(driveC / "windows/system32"));
    }
    // LOGNAME stands in for a missing USER.
    C_WINDOWS_INFO logname = InfoFor({{"LOGNAME", "bert"}}, driveC / "Program Files" / "T");
    // USER is missing here, so LOGNAME supplies the user name.
    EXPECT_EQ(logname.StandardFolder(shell_folder::kRoamingAppData).string(),
              Slashed(driveC / "users/bert/AppData/Roaming"));
}

TEST(WindowsInfo, HostFolderRule) {
    struct Case {
        const char* program;
        const char* programFiles;
        const char* appData;
        const char* expected;
    } cases[] = {
        {"/opt/Tessarin/", "/opt/", "/home/u/.config/", "/home/u/.config/Tessarin/"},
        {"/opt/Tessarin", "/opt", "/home/u/.config", "/home/u/.config/Tessarin/"},
        {"/home/u/Tessarin//", "/opt/", "/home/u/.config/", "/home/u/Tessarin/"},
        {"/optional/Tessarin/", "/opt/", "/home/u/.config/", "/optional/Tessarin/"},
        {"/opt/", "/opt/", "/home/u/.config/", "/opt/"},
        {"/opt/Tessarin/", "", "/home/u/.config/", "/opt/Tessarin/"},
        {"/opt/Tessarin/", "/opt/", "", ""},
    };
    // A program folder inside program files moves to app data plus its own name, and trailing
    // separators do not matter. /optional is not inside /opt. An empty program files keeps the
    // program folder, and an empty app data gives an empty result.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " in " + c.programFiles);
        EXPECT_EQ(HostFolderFor(c.program, c.programFiles, c.appData).string(), c.expected);
    }
}

TEST(WindowsInfo, ProgramFilesHoldingTakesTheFolderOfA32BitHost) {
    // A 64-bit program is told "Program Files"; a 32-bit host lies in "Program
    // Files (x86)", and only that folder makes the host-folder rule apply.
    const fs::path native = "/c/Program Files/";
    const fs::path x86 = "/c/Program Files (x86)/";
    struct Case {
        const char* program;
        std::vector<fs::path> folders;
        fs::path expected;
    } cases[] = {
        {"/c/Program Files (x86)/Tessarin/", {native, x86}, x86},
        {"/c/Program Files/Tessarin/", {native, x86}, native},
        {"/c/Tools/Tessarin/", {native, x86}, native},
        {"/c/Program Files (x86)/Tessarin/", {native, {}}, native},
        {"/c/Program Files/Tessarin/", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The candidate holding the program wins. When none holds it, or that candidate is empty,
        // the first candidate is taken, and an empty list gives an empty path.
        EXPECT_EQ(ProgramFilesHolding(c.program, c.folders), c.expected);
    }
    // Only when the x86 folder is chosen does the host folder move to app data.
    EXPECT_EQ(HostFolderFor("/c/Program Files (x86)/Tessarin/",
                            ProgramFilesHolding("/c/Program Files (x86)/Tessarin/", {native, x86}),
                            "/c/Users/u/AppData/Roaming/"),
              fs::path("/c/Users/u/AppData/Roaming/Tessarin/"));
}

TEST(WindowsInfo, ProgramTemporaryAndSystemFolders) {
    // Without an override: the folder of this very test program.
    C_WINDOWS_INFO running = InfoFor({}, {});
    // An empty program folder resolves to the canonical folder of the running executable.
    EXPECT_EQ(running.ProgramFolder().string(),
              Slashed(fs::canonical("/proc/self/exe").parent_path()));

    C_WINDOWS_INFO given = InfoFor({}, "/srv/tessarin///");
    EXPECT_EQ(given.ProgramFolder().string(), "/srv/tessarin/");
    // Without TMPDIR, the temporary folder is /tmp/. Outside a prefix, the system and Windows
    // folders are /usr/lib/ and /usr/.
    EXPECT_EQ(given.TemporaryFolder().string(), "/tmp/");
    EXPECT_EQ(given.SystemFolder().string(), "/usr/lib/");
    EXPECT_EQ(given.WindowsFolder().string(), "/usr/");

    EXPECT_EQ(InfoFor({{"TMPDIR", "/var/tmp//"}}).TemporaryFolder().string(), "/var/tmp/");
    // A relative TMPDIR is ignored, just like a relative XDG_CONFIG_HOME.
    EXPECT_EQ(InfoFor({{"TMPDIR", "relative"}}).TemporaryFolder().string(), "/tmp/");
}

TEST(WindowsInfo, TrailingSeparatorRule) {
    EXPECT_EQ(WithOneTrailingSeparator("/a/b").string(), "/a/b/");
    EXPECT_EQ(WithOneTrailingSeparator("/a/b///").string(), "/a/b/");
    // The root keeps its single separator, and an empty path gets none.
    EXPECT_EQ(WithOneTrailingSeparator("/").string(), "/");
    EXPECT_EQ(WithOneTrailingSeparator("").string(), "");
}

}  // namespace
}  // namespace keymill
