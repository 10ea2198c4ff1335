#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/File.h"
#include "platform/SystemError.h"
#include "platform/posix/Descriptor.h"

namespace keymill {

namespace {

Status LastStatus() { return StatusFromSystemError(errno); }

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

}  // namespace keymill
