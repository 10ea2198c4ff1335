#pragma once
// Our own hidden temporary files that a killed run can leave behind: the
// temporary file of an atomic write (".<name>.<16 hex digits>.tmp", which may
// hold a whole PAD), the staged files of a PAD installation
// (".<name>.keymill-new", see PadInstallation.h) and the write test's probe
// (".~<program>_<date>_<time>_<seconds>.tmp"). Start-up removes them; files that
// may hold key material are overwritten with zeros and flushed first, so the
// bytes do not stay on the disk behind a removed name. Only regular files whose
// names have exactly these shapes are touched: links and anything else are left
// alone.

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace keymill {

enum class LeftoverKind {
    kNone,           // not one of ours
    kAtomicWrite,    // may hold key material
    kStagedInstall,  // may hold key material
    kWriteProbe,     // empty
};

[[nodiscard]] LeftoverKind ClassifyLeftoverName(std::string_view name);

// Overwrites a regular file with zeros, flushes it and removes it. 0 or the
// error number of the step that failed.
[[nodiscard]] Status WipeAndRemoveFile(const std::filesystem::path& path);

// Wipes (where needed) and removes every leftover directly inside `folder`
// except the paths in `keep`; the removed paths are appended to `removed`. A
// missing folder is no error.
void RemoveLeftovers(const std::filesystem::path& folder,
                     const std::vector<std::filesystem::path>& keep,
                     std::vector<std::filesystem::path>& removed);

}  // namespace keymill
