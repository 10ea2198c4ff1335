#include <windows.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <utility>

#include "platform/File.h"
#include "platform/SystemError.h"

namespace keymill {

namespace {

HANDLE H(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

Status LastStatus() {
    return StatusFromSystemError(static_cast<int>(::GetLastError()));
}

// File attributes without following a reparse point: a link is seen as itself.
bool Attributes(const std::filesystem::path& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        handle_ = std::exchange(other.handle_, kNoNativeHandle);
    }
    return *this;
}

File::~File() {
    (void)Close();
}

Status File::Open(const std::filesystem::path& path, FileMode mode) {
    (void)Close();
    if (mode != FileMode::kRead) {
        NotifyFileChange("open", path);
    }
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
        lastError_ = static_cast<int>(::GetLastError());
        // A folder opened as a file is refused with access denied; say what it is.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (Attributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return err::kPathFileAccess;
        }
        return StatusFromSystemError(lastError_);
    }
    // Regular files only: a device (COM1, NUL, CON) or a pipe holds nothing a
    // caller expects, and a pipe's reads could wait for ever.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(h);
        lastError_ = ERROR_INVALID_PARAMETER;
        return err::kPathFileAccess;
    }
    handle_ = reinterpret_cast<NativeHandle>(h);
    return err::kOk;
}

Status File::Read(std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    while (got < buffer.size()) {
        const std::size_t want = std::min<std::size_t>(buffer.size() - got, 1u << 30);
        DWORD n = 0;
        if (!::ReadFile(H(handle_), buffer.data() + got, static_cast<DWORD>(want), &n, nullptr)) {
            lastError_ = static_cast<int>(::GetLastError());
            return StatusFromSystemError(lastError_);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return err::kOk;
}

Status File::Write(std::span<const uint8_t> data) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("write");
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t want = std::min<std::size_t>(data.size() - done, 1u << 30);
        DWORD n = 0;
        if (!::WriteFile(H(handle_), data.data() + done, static_cast<DWORD>(want), &n, nullptr)) {
            return LastStatus();
        }
        done += n;
    }
    return err::kOk;
}

Status File::Seek(int64_t offset) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (!::SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN)) {
        return LastStatus();
    }
    return err::kOk;
}

Status File::Size(int64_t& size) const {
    size = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    LARGE_INTEGER s{};
    if (!::GetFileSizeEx(H(handle_), &s)) {
        lastError_ = static_cast<int>(::GetLastError());
        return StatusFromSystemError(lastError_);
    }
    size = s.QuadPart;
    return err::kOk;
}

void File::AdviseSequential() noexcept {
    // Windows takes this hint only when the file is opened; reads stay correct without it.
}

Status File::Truncate(int64_t size) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("truncate");
    LARGE_INTEGER here{};
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(H(handle_), zero, &here, FILE_CURRENT)) {
        return LastStatus();
    }
    LARGE_INTEGER to{};
    to.QuadPart = size;
    if (!::SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) || !::SetEndOfFile(H(handle_))) {
        return LastStatus();
    }
    // The position stays where it was, as with ftruncate.
    (void)::SetFilePointerEx(H(handle_), here, nullptr, FILE_BEGIN);
    return err::kOk;
}

Status File::Sync() {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("sync");
    if (!::FlushFileBuffers(H(handle_))) {
        return LastStatus();
    }
    return err::kOk;
}

Status File::Close() {
    if (handle_ == kNoNativeHandle) {
        return err::kOk;
    }
    HANDLE h = H(std::exchange(handle_, kNoNativeHandle));
    if (!::CloseHandle(h)) {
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

Status RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    NotifyFileChange("rename", to);
    // WRITE_THROUGH returns only once the move, folder entry included, is on disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return LastStatus();
    }
    return err::kOk;
}

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

Status AtomicFileWriter::Begin(const std::filesystem::path& target) {
    Abort();
    target_ = target;
    // A hidden name beside the target, so the move never crosses volumes.
    std::random_device device;
    std::mt19937_64 pick(
        device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%016llx.tmp",
                      static_cast<unsigned long long>(pick()));
        std::wstring name = L".";
        name.append(target.filename().native());
        name.append(suffix);
        std::filesystem::path candidate = target.parent_path() / name;
        Status s = file_.Open(candidate, FileMode::kCreateNew);
        if (s == err::kOk) {
            temp_ = candidate;
            (void)::SetFileAttributesW(candidate.c_str(), FILE_ATTRIBUTE_HIDDEN);
            return err::kOk;
        }
        if (s != err::kFileExists) {
            return s;
        }
    }
    return err::kFileExists;
}

Status AtomicFileWriter::Write(std::span<const uint8_t> data) {
    if (temp_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    return file_.Write(data);
}

Status AtomicFileWriter::Commit(bool replace) {
    if (temp_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    Status s = file_.Sync();
    if (s == err::kOk) {
        s = file_.Close();
    }
    if (s == err::kOk) {
        // The finished file is not hidden; a replaced file's attributes go with it.
        (void)::SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target
        // (ERROR_ALREADY_EXISTS, 58). WRITE_THROUGH returns only once the move is on disk.
        NotifyFileChange("rename", target_);
        DWORD flags = MOVEFILE_WRITE_THROUGH;
        if (replace) {
            flags |= MOVEFILE_REPLACE_EXISTING;
        }
        if (!::MoveFileExW(temp_.c_str(), target_.c_str(), flags)) {
            s = LastStatus();
        }
    }
    if (s != err::kOk) {
        Abort();
        return s;
    }
    temp_.clear();
    return err::kOk;
}

void AtomicFileWriter::Abort() noexcept {
    (void)file_.Close();
    if (!temp_.empty()) {
        NotifyFileChange("remove", temp_);
        (void)::DeleteFileW(temp_.c_str());
        temp_.clear();
    }
}

Status WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> content,
                           bool replace) {
    AtomicFileWriter writer;
    if (Status s = writer.Begin(target); s != err::kOk) {
        return s;
    }
    if (Status s = writer.Write(content); s != err::kOk) {
        return s;
    }
    return writer.Commit(replace);
}

}  // namespace keymill
