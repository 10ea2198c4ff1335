/*
 * Maps Windows error codes to the program's Status values. Each listed code, or group of codes
 * that mean the same thing to the user, gets one err constant, and any code not listed becomes
 * kDeviceIo. LastSystemError reads the thread's last error as an int. StatusFromLastSystemError
 * chains the two calls, so it has to run right after the failing call, before another system call
 * overwrites the thread's last error.
 */
#include <windows.h>

#include "platform/SystemError.h"

namespace keymill {

Status StatusFromSystemError(int systemError) {
    // The int is cast back to DWORD, so a value from LastSystemError comes back unchanged.
    // WAIT_TIMEOUT shares its result with ERROR_SEM_TIMEOUT.
    switch (static_cast<DWORD>(systemError)) {
        case ERROR_SUCCESS:
            return err::kOk;
        case ERROR_FILE_NOT_FOUND:
            return err::kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_DIRECTORY:
            return err::kPathNotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return err::kFileExists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return err::kDiskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
            return err::kPermissionDenied;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT:
            return err::kOutOfMemory;
        case ERROR_TOO_MANY_OPEN_FILES:
            return err::kTooManyFiles;
        case ERROR_WRITE_PROTECT:
        // A loop of links: the path cannot be used, the device is fine.
        case ERROR_CANT_RESOLVE_FILENAME:
            return err::kPathFileAccess;
        case ERROR_NOT_READY:
            return err::kDiskNotReady;
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_PATHNAME:
            return err::kBadFileName;
        case ERROR_NOT_SAME_DEVICE:
            return err::kRenameAcrossDisks;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
            return err::kDeviceTimeout;
        case ERROR_DEV_NOT_EXIST:
        case ERROR_DEVICE_NOT_CONNECTED:
            return err::kDeviceUnavailable;
        // Every code without a case of its own, whatever its origin, is reported as kDeviceIo.
        default:
            return err::kDeviceIo;
    }
}

int LastSystemError() {
    return static_cast<int>(::GetLastError());
}

Status StatusFromLastSystemError() {
    return StatusFromSystemError(LastSystemError());
}

}  // namespace keymill
