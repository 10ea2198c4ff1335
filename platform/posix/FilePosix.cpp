#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
// Descriptors are ints; the interfaces keep them in a wider NativeHandle.
int Fd(NativeHandle handle) {
    return static_cast<int>(handle);
}
}  // namespace

namespace {

Status LastStatus() { return StatusFromSystemError(errno); }

// Makes a rename durable: the folder entry must reach the disk too.
void SyncFolderOf(const std::filesystem::path& path) {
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

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        handle_ = std::exchange(other.handle_, kNoNativeHandle);
    }
    return *this;
}

File::~File() { (void)Close(); }

Status File::Open(const std::filesystem::path& path, FileMode mode) {
    (void)Close();
    if (mode != FileMode::kRead) {
        NotifyFileChange("open", path);
    }
    // Without O_NONBLOCK a pipe would block right here; it is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case FileMode::kRead: flags |= O_RDONLY; break;
        case FileMode::kReadWrite: flags |= O_RDWR; break;
        case FileMode::kOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
        case FileMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        lastError_ = errno;
        return StatusFromSystemError(lastError_);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        lastError_ = errno;
        ::close(fd);
        return StatusFromSystemError(lastError_);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        lastError_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return err::kPathFileAccess;
    }
    // Regular files never block; the flag is dropped so reads behave as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        lastError_ = errno;
        ::close(fd);
        return StatusFromSystemError(lastError_);
    }
    handle_ = fd;
    return err::kOk;
}

Status File::Read(std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    while (got < buffer.size()) {
        ssize_t n = ::read(Fd(handle_), buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastError_ = errno;
            return StatusFromSystemError(lastError_);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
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
        ssize_t n = ::write(Fd(handle_), data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastStatus();
        }
        done += static_cast<std::size_t>(n);
    }
    return err::kOk;
}

Status File::Seek(int64_t offset) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    if (::lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status File::Size(int64_t& size) const {
    size = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) {
        lastError_ = errno;
        return StatusFromSystemError(lastError_);
    }
    size = static_cast<int64_t>(st.st_size);
    return err::kOk;
}

void File::AdviseSequential() noexcept {
    if (handle_ != kNoNativeHandle) {
        (void)::posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

Status File::Truncate(int64_t size) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("truncate");
    if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status File::Sync() {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("sync");
    if (::fsync(Fd(handle_)) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status File::Close() {
    if (handle_ == kNoNativeHandle) {
        return err::kOk;
    }
    int fd = Fd(std::exchange(handle_, kNoNativeHandle));
    if (::close(fd) != 0 && errno != EINTR) {
        return LastStatus();
    }
    return err::kOk;
}

bool FileExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status FileSize(const std::filesystem::path& path, int64_t& size) {
    size = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return LastStatus();
    }
    size = static_cast<int64_t>(st.st_size);
    return err::kOk;
}

Status RemoveFile(const std::filesystem::path& path) {
    NotifyFileChange("remove", path);
    if (::unlink(path.c_str()) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    NotifyFileChange("rename", to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return LastStatus();
    }
    SyncFolderOf(to);
    return err::kOk;
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

Status AtomicFileWriter::Begin(const std::filesystem::path& target) {
    Abort();
    target_ = target;
    // A hidden name beside the target, so the rename never crosses file systems.
    std::random_device device;
    std::mt19937_64 pick(device() ^ static_cast<uint64_t>(
                                        std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                      static_cast<unsigned long long>(pick()));
        std::string name = ".";
        name.append(target.filename().string());
        name.append(suffix);
        std::filesystem::path candidate = target.parent_path() / name;
        Status s = file_.Open(candidate, FileMode::kCreateNew);
        if (s == err::kOk) {
            temp_ = candidate;
            // A replaced file keeps its permissions.
            struct stat st {};
            if (::stat(target.c_str(), &st) == 0) {
                ::chmod(candidate.c_str(), st.st_mode & 07777);
            }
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
        NotifyFileChange("rename", target_);
        if (replace) {
            if (::rename(temp_.c_str(), target_.c_str()) != 0) {
                s = LastStatus();
            }
        } else {
            // Never replaces: an existing target gives EEXIST. File systems without
            // the flag get link(), which refuses an existing name just the same.
            if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(),
                            RENAME_NOREPLACE) != 0) {
                if (errno != EINVAL && errno != ENOSYS) {
                    s = LastStatus();
                } else if (::link(temp_.c_str(), target_.c_str()) != 0) {
                    s = LastStatus();
                } else {
                    NotifyFileChange("remove", temp_);
                    ::unlink(temp_.c_str());
                }
            }
        }
    }
    if (s != err::kOk) {
        Abort();
        return s;
    }
    temp_.clear();
    SyncFolderOf(target_);
    return err::kOk;
}

void AtomicFileWriter::Abort() noexcept {
    (void)file_.Close();
    if (!temp_.empty()) {
        NotifyFileChange("remove", temp_);
        ::unlink(temp_.c_str());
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
