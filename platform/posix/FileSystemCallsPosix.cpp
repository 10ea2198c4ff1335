// The POSIX steps beneath the atomic writer and the durable rename.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/File.h"
#include "platform/FileSystemCalls.h"
#include "platform/SystemError.h"

namespace keymill {

void MarkStagingFile(const std::filesystem::path& staging,
                     const std::filesystem::path& target) noexcept {
    // A replaced file keeps its permissions.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        ::chmod(staging.c_str(), st.st_mode & 07777);
    }
}

void UnmarkStagingFile(const std::filesystem::path&) noexcept {
    // The leading dot is what hides the staging file; the move drops it.
}

Status MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool replace) {
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return StatusFromLastSystemError();
        }
        return err::kOk;
    }
    // Never replaces: an existing target gives EEXIST. File systems without
    // the flag get link(), which refuses an existing name just the same.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return err::kOk;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return StatusFromLastSystemError();
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return StatusFromLastSystemError();
    }
    NotifyFileChange("remove", from);
    ::unlink(from.c_str());
    return err::kOk;
}

void SyncFolderEntry(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        NotifyFileChange("sync", folder);
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace keymill
