/*
 * Maps POSIX errno values to the program's Status codes: 0 means success, and any value not listed
 * falls back to kDeviceIo. The two last-error helpers read errno directly, so they must be called
 * before any other call that can change it.
 */
#include <cerrno>

#include "platform/SystemError.h"

namespace keymill {

Status StatusFromSystemError(int systemError) {
    switch (systemError) {
        case 0: return err::kOk;
        case ENOENT: return err::kFileNotFound;
        case EEXIST: return err::kFileExists;
        case ENOSPC:
        case EFBIG:
        case EDQUOT: return err::kDiskFull;
        case EACCES:
        case EPERM: return err::kPermissionDenied;
        case ENOTDIR: return err::kPathNotFound;
        case EIO: return err::kDeviceIo;
        case ENOMEM: return err::kOutOfMemory;
        case EMFILE:
        case ENFILE: return err::kTooManyFiles;
        case EROFS:
        case EISDIR:
        // A loop of links: the path cannot be used, the device is fine.
        case ELOOP:
            return err::kPathFileAccess;
        case ENAMETOOLONG: return err::kBadFileName;
        case EXDEV: return err::kRenameAcrossDisks;
        default: return err::kDeviceIo;
    }
}

int LastSystemError() { return errno; }

Status StatusFromLastSystemError() { return StatusFromSystemError(errno); }

}  // namespace keymill
