/*
 * Collects the Wine prefixes named by the environment and looks in each for the host executable
 * under both program-files folders. WinePrefixesOf uses the process environment when the lookup
 * given is empty, puts an absolute WINEPREFIX first and adds HOME's .wine only when it is a
 * different folder. FindTessarinInWinePrefixes walks that list in order and keeps each folder that
 * holds the executable.
 */
#include "host/InstallationSearch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramFilesFolders[] = {"Program Files (x86)", "Program Files"};
constexpr const char* kHostFolderName = "Tessarin";
constexpr const char* kHostExecutable = "vel.exe";

// An unset, empty or relative value (anything not starting with '/') yields nothing, so that
// variable is skipped.
std::optional<fs::path> Absolute(const EnvironmentLookup& environment, const char* name) {
    std::optional<std::string> value = environment(name);
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return PathFromUtf8(*value);
}

// Two names for one folder (a link, "~/.wine/" against "~/.wine") are the
// same prefix.
bool SameFolder(const fs::path& a, const fs::path& b) {
    // The error code keeps equivalent from throwing; when either folder does not exist it reports
    // false, and the lexical comparison of the normalized paths decides instead.
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) {
        return true;
    }
    return WithOneTrailingSeparator(a.lexically_normal()) ==
           WithOneTrailingSeparator(b.lexically_normal());
}

}  // namespace

std::vector<fs::path> WinePrefixesOf(const EnvironmentLookup& environment) {
    // An empty lookup falls back to the real process environment, so callers may pass {} outside
    // tests.
    const EnvironmentLookup env = environment ? environment : ProcessEnvironment();
    std::vector<fs::path> prefixes;
    if (std::optional<fs::path> prefix = Absolute(env, "WINEPREFIX")) {
        prefixes.push_back(WithOneTrailingSeparator(*prefix));
    }
    if (std::optional<fs::path> home = Absolute(env, "HOME")) {
        fs::path wine = WithOneTrailingSeparator(*home / ".wine");
        // Only the HOME prefix is checked against earlier entries; WINEPREFIX is added first, so
        // on a match it is the one kept.
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](const fs::path& p) { return SameFolder(p, wine); })) {
            prefixes.push_back(wine);
        }
    }
    return prefixes;
}

std::vector<fs::path> FindTessarinInWinePrefixes(const EnvironmentLookup& environment) {
    std::vector<fs::path> found;
    for (const fs::path& prefix : WinePrefixesOf(environment)) {
        // The order of kProgramFilesFolders sets the order of results within one prefix.
        for (const char* programFiles : kProgramFilesFolders) {
            const fs::path folder = prefix / "drive_c" / programFiles / kHostFolderName;
            if (FileExists(folder / kHostExecutable)) {
                found.push_back(WithOneTrailingSeparator(folder));
            }
        }
    }
    return found;
}

}  // namespace keymill
