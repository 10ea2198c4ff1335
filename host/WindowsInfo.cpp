/*
 * Fills in the machine facts that start-up asks for and decides where the host keeps its data. The
 * version flags are computed once, from the version record, when the object is built; every folder
 * and language getter forwards to the SystemFolders member. The free functions work on paths
 * alone: ProgramFilesHolding and HostFolderFor both rely on the prefix test in FolderLiesInside.
 */
#include "host/WindowsInfo.h"

#include <utility>

namespace keymill {

namespace fs = std::filesystem;

WindowsVersionFlags VersionFlagsFor(const OsVersion& version) {
    WindowsVersionFlags flags;
    flags.ntFamily = version.platformId == 2 ? 1 : 0;
    // Examples: version 5.1 gives xpOrLater 1 and vistaOrLater 0, while 6.1 gives vistaOrLater 1
    // but eightOrLater 0.
    flags.xpOrLater = version.major > 5 || (version.major == 5 && version.minor >= 1) ? 1 : 0;
    flags.vistaOrLater = version.major > 5 ? 1 : 0;
    // 6.2 is Windows 8; every later major release (10.0, …) counts too, whatever
    // its minor number.
    flags.eightOrLater = version.major > 6 || (version.major == 6 && version.minor >= 2) ? 1 : 0;
    return flags;
}

C_WINDOWS_INFO::C_WINDOWS_INFO() : C_WINDOWS_INFO(SystemFolderSettings{}) {}

// system_ is declared before flags_, so it is built first and its Version() is ready when flags_
// is computed; swapping the two declarations would read a member that is not built yet.
C_WINDOWS_INFO::C_WINDOWS_INFO(SystemFolderSettings settings)
    : system_(std::move(settings)), flags_(VersionFlagsFor(system_.Version())) {}

fs::path C_WINDOWS_INFO::StandardFolder(int shellFolderId) const {
    return system_.ShellFolder(shellFolderId);
}

fs::path C_WINDOWS_INFO::TemporaryFolder() const { return system_.TemporaryFolder(); }
fs::path C_WINDOWS_INFO::SystemFolder() const { return system_.SystemFolder(); }
fs::path C_WINDOWS_INFO::WindowsFolder() const { return system_.WindowsFolder(); }
fs::path C_WINDOWS_INFO::ProgramFolder() const { return system_.ProgramFolder(); }

uint16_t C_WINDOWS_INFO::UserInterfaceLanguage() const { return system_.UserInterfaceLanguage(); }
uint16_t C_WINDOWS_INFO::UserLocaleLanguage() const { return system_.UserLocaleLanguage(); }
uint16_t C_WINDOWS_INFO::SystemLocaleLanguage() const { return system_.SystemLocaleLanguage(); }

bool FolderLiesInside(const fs::path& folder, const fs::path& parent) {
    fs::path outer = WithOneTrailingSeparator(parent.lexically_normal());
    fs::path inner = WithOneTrailingSeparator(folder.lexically_normal());
    if (outer.empty() || inner.empty()) {
        return false;
    }
    const fs::path::string_type& o = outer.native();
    const fs::path::string_type& i = inner.native();
    // Requiring the inner path to be strictly longer excludes the parent itself. Characters are
    // compared exactly, so two paths that differ only in letter case count as different folders.
    return i.size() > o.size() && i.compare(0, o.size(), o) == 0;
}

fs::path ProgramFilesHolding(const fs::path& programFolder,
                             const std::vector<fs::path>& programFilesFolders) {
    for (const fs::path& folder : programFilesFolders) {
        if (FolderLiesInside(programFolder, folder)) {
            return folder;
        }
    }
    // When several folders hold the program, the earliest in the list wins; an empty list gives an
    // empty path.
    return programFilesFolders.empty() ? fs::path() : programFilesFolders.front();
}

fs::path HostFolderFor(const fs::path& programFolder, const fs::path& programFiles,
                       const fs::path& roamingAppData) {
    fs::path program = WithOneTrailingSeparator(programFolder);
    if (!FolderLiesInside(program, programFiles)) {
        return program;
    }
    if (roamingAppData.empty()) {
        // Without an application-data folder there is no place for the host's
        // data; a relative name would silently point at the working folder.
        return {};
    }
    fs::path name = program.parent_path().filename();
    return WithOneTrailingSeparator(WithOneTrailingSeparator(roamingAppData) / name);
}

}  // namespace keymill
