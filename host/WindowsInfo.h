#pragma once
// What start-up needs to know about the machine: version flags, the standard
// folders of the current user, the program's own folder and the user-interface
// language. Filled once when created; start-up asks and then drops it.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/SystemFolders.h"

namespace keymill {

struct WindowsVersionFlags {
    int32_t ntFamily = 0;
    int32_t xpOrLater = 0;
    int32_t vistaOrLater = 0;
    int32_t eightOrLater = 0;
};

// The four flags for a version record.
[[nodiscard]] WindowsVersionFlags VersionFlagsFor(const OsVersion& version);

class C_WINDOWS_INFO {
public:
    C_WINDOWS_INFO();
    explicit C_WINDOWS_INFO(SystemFolderSettings settings);

    [[nodiscard]] const WindowsVersionFlags& VersionFlags() const { return flags_; }
    [[nodiscard]] int32_t NtFamily() const { return flags_.ntFamily; }
    [[nodiscard]] int32_t XpOrLater() const { return flags_.xpOrLater; }
    [[nodiscard]] int32_t VistaOrLater() const { return flags_.vistaOrLater; }
    [[nodiscard]] int32_t EightOrLater() const { return flags_.eightOrLater; }

    // The folder for a shell folder identifier with exactly one trailing
    // separator; empty when the user has no such folder.
    [[nodiscard]] std::filesystem::path StandardFolder(int shellFolderId) const;
    [[nodiscard]] std::filesystem::path TemporaryFolder() const;
    [[nodiscard]] std::filesystem::path SystemFolder() const;
    [[nodiscard]] std::filesystem::path WindowsFolder() const;
    // The folder of the running program (or the one given for it), with one
    // trailing separator.
    [[nodiscard]] std::filesystem::path ProgramFolder() const;

    [[nodiscard]] uint16_t UserInterfaceLanguage() const;
    [[nodiscard]] uint16_t UserLocaleLanguage() const;
    [[nodiscard]] uint16_t SystemLocaleLanguage() const;

private:
    SystemFolders system_;
    WindowsVersionFlags flags_;
};

// Where the host keeps its PAD and settings: a host installed under the
// program-files folder may not write there, so its data lives in the roaming
// application-data folder under the program folder's name; any other host
// keeps it beside the program. The result ends with one separator. An empty
// program-files folder never contains anything; a host under program files
// without an application-data folder gives an empty result (no such host).
[[nodiscard]] std::filesystem::path HostFolderFor(const std::filesystem::path& programFolder,
                                                  const std::filesystem::path& programFiles,
                                                  const std::filesystem::path& roamingAppData);

// Of the program-files folders (the native one and the one for 32-bit
// programs), the one that holds `programFolder`; the first when none does. A
// 32-bit host on a 64-bit system lies in the 32-bit folder, which a 64-bit
// program is not told about when it asks for the program-files folder alone.
[[nodiscard]] std::filesystem::path ProgramFilesHolding(
    const std::filesystem::path& programFolder,
    const std::vector<std::filesystem::path>& programFilesFolders);

// Whether `folder` lies below `parent` (both with or without trailing
// separators); a folder does not lie inside itself, and nothing lies inside an
// empty parent.
[[nodiscard]] bool FolderLiesInside(const std::filesystem::path& folder,
                                    const std::filesystem::path& parent);

}  // namespace keymill
