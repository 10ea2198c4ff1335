/*
 * Carries out the native file calls on POSIX descriptors: opening only regular files, reading and
 * writing whole spans across interrupted calls, seeking, sizing, truncating, syncing and closing,
 * plus stat-based path checks. Failures become runtime error numbers through
 * StatusFromSystemError, and the calls with an `error` out-parameter also hand back the raw errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/File.h"
#include "platform/FileHandleCalls.h"
#include "platform/SystemError.h"
#include "platform/posix/Descriptor.h"

namespace keymill {

namespace {

Status LastStatus() {
    return StatusFromSystemError(errno);
}

}  // namespace

Status NativeOpen(const std::filesystem::path& path, FileMode mode, NativeHandle& handle,
                  int& error) {
    // Without O_NONBLOCK a pipe would block right here; it is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case FileMode::kRead:
            flags |= O_RDONLY;
            break;
        case FileMode::kReadWrite:
            flags |= O_RDWR;
            break;
        case FileMode::kOpenOrCreate:
            flags |= O_RDWR | O_CREAT;
            break;
        case FileMode::kCreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
    }
    // A new file gets mode 0644 less the process umask; the mode is ignored unless O_CREAT is set.
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error = errno;
        return StatusFromSystemError(error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return StatusFromSystemError(error);
    }
    // A directory, pipe or device opened above is closed again and reported as 75, with EISDIR or
    // EINVAL as the raw error.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return err::kPathFileAccess;
    }
    // Regular files never block; the flag is dropped so reads behave as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return StatusFromSystemError(error);
    }
    handle = fd;
    return err::kOk;
}

Status NativeRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got, int& error) {
    // Reading resumes at the caller's `got`, so an earlier count is kept, and it stops short only
    // at end of file, which is no error: a 10-byte span with 4 bytes left gives got 4 and status
    // 0.
    while (got < buffer.size()) {
        ssize_t n = ::read(Fd(handle), buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return StatusFromSystemError(error);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return err::kOk;
}

Status NativeWrite(NativeHandle handle, std::span<const uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // An interrupted call is retried, and a short write loops for the remainder.
        ssize_t n = ::write(Fd(handle), data.data() + done, data.size() - done);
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

Status NativeSeek(NativeHandle handle, int64_t offset) {
    if (::lseek(Fd(handle), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status NativeSize(NativeHandle handle, int64_t& size, int& error) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) {
        error = errno;
        return StatusFromSystemError(error);
    }
    size = static_cast<int64_t>(st.st_size);
    return err::kOk;
}

// Only a hint: its result is ignored and nothing depends on it.
void NativeAdviseSequential(NativeHandle handle) noexcept {
    (void)::posix_fadvise(Fd(handle), 0, 0, POSIX_FADV_SEQUENTIAL);
}

Status NativeTruncate(NativeHandle handle, int64_t size) {
    if (::ftruncate(Fd(handle), static_cast<off_t>(size)) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status NativeSync(NativeHandle handle) {
    if (::fsync(Fd(handle)) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

Status NativeClose(NativeHandle handle) {
    // EINTR from close counts as closed, so the descriptor is never closed a second time.
    if (::close(Fd(handle)) != 0 && errno != EINTR) {
        return LastStatus();
    }
    return err::kOk;
}

bool FileExists(const std::filesystem::path& path) {
    struct stat st {};
    // A path that stat cannot reach counts as absent, and anything that is not a directory,
    // devices included, counts as a file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status FileSize(const std::filesystem::path& path, int64_t& size) {
    // Zeroed first, so a failed call leaves a size of 0.
    size = 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return LastStatus();
    }
    size = static_cast<int64_t>(st.st_size);
    return err::kOk;
}

Status RemoveFile(const std::filesystem::path& path) {
    // The notice goes out before the unlink, so it is sent even when the removal then fails.
    NotifyFileChange("remove", path);
    if (::unlink(path.c_str()) != 0) {
        return LastStatus();
    }
    return err::kOk;
}

}  // namespace keymill
