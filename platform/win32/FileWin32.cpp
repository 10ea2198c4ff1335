#include <windows.h>

#include <algorithm>

#include "platform/File.h"
#include "platform/FileHandleCalls.h"
#include "platform/SystemError.h"
#include "platform/win32/Win32Handle.h"

namespace keymill {

namespace {

Status LastStatus() {
    return StatusFromSystemError(static_cast<int>(::GetLastError()));
}

// File attributes without following a reparse point: a link is seen as itself.
bool Attributes(const std::filesystem::path& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

Status NativeOpen(const std::filesystem::path& path, FileMode mode, NativeHandle& handle,
                  int& error) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case FileMode::kRead:
            access = GENERIC_READ;
            break;
        case FileMode::kReadWrite:
            break;
        case FileMode::kOpenOrCreate:
            disposition = OPEN_ALWAYS;
            break;
        case FileMode::kCreateNew:
            disposition = CREATE_NEW;
            break;
    }
    // Others may read and even rename or delete (as POSIX allows), so a reader
    // never blocks the atomic replace of the file it reads.
    HANDLE h =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(::GetLastError());
        // A folder opened as a file is refused with access denied; say what it is.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return err::kPathFileAccess;
        }
        return StatusFromSystemError(error);
    }
    // Regular files only: a device (COM1, NUL, CON) or a pipe holds nothing a
    // caller expects, and a pipe's reads could wait for ever.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(h);
        error = ERROR_INVALID_PARAMETER;
        return err::kPathFileAccess;
    }
    handle = reinterpret_cast<NativeHandle>(h);
    return err::kOk;
}

Status NativeRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got, int& error) {
    while (got < buffer.size()) {
        const std::size_t want = std::min<std::size_t>(buffer.size() - got, 1u << 30);
        DWORD n = 0;
        if (!::ReadFile(H(handle), buffer.data() + got, static_cast<DWORD>(want), &n, nullptr)) {
            error = static_cast<int>(::GetLastError());
            return StatusFromSystemError(error);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return err::kOk;
}

Status NativeWrite(NativeHandle handle, std::span<const uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t want = std::min<std::size_t>(data.size() - done, 1u << 30);
        DWORD n = 0;
        if (!::WriteFile(H(handle), data.data() + done, static_cast<DWORD>(want), &n, nullptr)) {
            return LastStatus();
        }
        done += n;
    }
    return err::kOk;
}

Status NativeSeek(NativeHandle handle, int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(H(handle), to, nullptr, FILE_BEGIN)) {
        return LastStatus();
    }
    return err::kOk;
}

Status NativeSize(NativeHandle handle, int64_t& size, int& error) {
    LARGE_INTEGER s{};
    if (!::GetFileSizeEx(H(handle), &s)) {
        error = static_cast<int>(::GetLastError());
        return StatusFromSystemError(error);
    }
    size = s.QuadPart;
    return err::kOk;
}

void NativeAdviseSequential(NativeHandle) noexcept {
    // Windows takes this hint only when the file is opened; reads stay correct without it.
}

Status NativeTruncate(NativeHandle handle, int64_t size) {
    LARGE_INTEGER here{};
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(H(handle), zero, &here, FILE_CURRENT)) {
        return LastStatus();
    }
    LARGE_INTEGER to{};
    to.QuadPart = size;
    if (!::SetFilePointerEx(H(handle), to, nullptr, FILE_BEGIN) || !::SetEndOfFile(H(handle))) {
        return LastStatus();
    }
    // The position stays where it was, as with ftruncate.
    (void)::SetFilePointerEx(H(handle), here, nullptr, FILE_BEGIN);
    return err::kOk;
}

Status NativeSync(NativeHandle handle) {
    if (!::FlushFileBuffers(H(handle))) {
        return LastStatus();
    }
    return err::kOk;
}

Status NativeClose(NativeHandle handle) {
    if (!::CloseHandle(H(handle))) {
        return LastStatus();
    }
    return err::kOk;
}

bool FileExists(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FolderExists(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status FileSize(const std::filesystem::path& path, int64_t& size) {
    size = 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!Attributes(path, data)) {
        return LastStatus();
    }
    size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return err::kOk;
}

Status RemoveFile(const std::filesystem::path& path) {
    NotifyFileChange("remove", path);
    if (!::DeleteFileW(path.c_str())) {
        return LastStatus();
    }
    return err::kOk;
}

}  // namespace keymill
