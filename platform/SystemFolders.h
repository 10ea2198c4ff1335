#pragma once
// What the machine says about itself: the standard folders of the current
// user, the folder of the running program, the user-interface language and the
// system version. Every answer can be computed from an injected environment,
// so the rules can be tried without touching the real user's settings.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keymill {

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The environment of this process. HOME and USER fall back to the password
// database when they are unset, so a service started without them still finds
// its folders.
[[nodiscard]] EnvironmentLookup ProcessEnvironment();

// Shell folder identifiers the program asks for (the values are fixed by the
// host's conventions).
namespace shell_folder {
inline constexpr int kDesktop = 0;
inline constexpr int kDocuments = 5;
inline constexpr int kMusic = 13;
inline constexpr int kVideos = 14;
inline constexpr int kDesktopDirectory = 16;
inline constexpr int kRoamingAppData = 26;
inline constexpr int kLocalAppData = 28;
inline constexpr int kProgramFiles = 38;
inline constexpr int kPictures = 39;
inline constexpr int kProfile = 40;
// Where 32-bit programs are installed; the same as kProgramFiles on a 32-bit system.
inline constexpr int kProgramFilesX86 = 42;
}  // namespace shell_folder

struct OsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t platformId = 0;  // 2 for the NT family
};

struct SystemFolderSettings {
    // Empty: the process environment.
    EnvironmentLookup environment;
    // Empty: the folder of the running executable.
    std::filesystem::path programFolder;
    // Files that name the system's default locale, first readable one wins;
    // empty: the usual places of the platform.
    std::vector<std::filesystem::path> systemLocaleFiles;
};

class SystemFolders {
public:
    SystemFolders();
    explicit SystemFolders(SystemFolderSettings settings);

    // Every folder below ends with exactly one separator, or is empty when the
    // platform has no answer (never a lone separator).
    [[nodiscard]] std::filesystem::path ProgramFolder() const { return programFolder_; }
    [[nodiscard]] std::filesystem::path ShellFolder(int id) const;
    [[nodiscard]] std::filesystem::path TemporaryFolder() const;
    [[nodiscard]] std::filesystem::path SystemFolder() const;
    [[nodiscard]] std::filesystem::path WindowsFolder() const;

    // Language identifiers in the host's numbering (0x0407 German, 0x0409
    // English (US), …); 0 when the platform names none.
    [[nodiscard]] uint16_t UserInterfaceLanguage() const;
    [[nodiscard]] uint16_t UserLocaleLanguage() const;
    [[nodiscard]] uint16_t SystemLocaleLanguage() const;

    [[nodiscard]] OsVersion Version() const;

private:
    [[nodiscard]] std::optional<std::string> Env(const std::string& name) const;

    EnvironmentLookup environment_;
    std::filesystem::path programFolder_;
    std::vector<std::filesystem::path> systemLocaleFiles_;
};

// A folder with trailing separators removed and exactly one appended; empty
// stays empty.
[[nodiscard]] std::filesystem::path WithOneTrailingSeparator(const std::filesystem::path& folder);

}  // namespace keymill
