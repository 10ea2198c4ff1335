// The Windows steps beneath the atomic writer and the durable rename.
#include <windows.h>

#include "platform/FileSystemCalls.h"
#include "platform/SystemError.h"

namespace keymill {

void MarkStagingFile(const std::filesystem::path& staging, const std::filesystem::path&) noexcept {
    (void)::SetFileAttributesW(staging.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

void UnmarkStagingFile(const std::filesystem::path& staging) noexcept {
    // The finished file is not hidden; a replaced file's attributes go with it.
    (void)::SetFileAttributesW(staging.c_str(), FILE_ATTRIBUTE_NORMAL);
}

Status MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool replace) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target
    // (ERROR_ALREADY_EXISTS, 58). WRITE_THROUGH returns only once the move,
    // folder entry included, is on disk.
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace) {
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) {
        return StatusFromLastSystemError();
    }
    return err::kOk;
}

void SyncFolderEntry(const std::filesystem::path&) {
    // MoveIntoPlace has waited for the folder entry already (WRITE_THROUGH).
}

}  // namespace keymill
