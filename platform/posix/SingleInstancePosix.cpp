/*
 * Keeps one running copy of the program per user and name. Acquire takes an exclusive non-blocking
 * flock on a lock file in XDG_RUNTIME_DIR or the temp folder, writes the caller's record into it,
 * and opens a listening abstract Unix socket under the same user-scoped name. A later start that
 * cannot acquire can read that record with HolderRecord and reach the first copy with
 * AskFirstToShow, which connects and writes one line. The holder polls ShowRequested to drain
 * those connections. Release closes both handles, and Acquire calls it first, so a second Acquire
 * never holds two sets of descriptors.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/SingleInstance.h"
#include "platform/posix/Descriptor.h"

namespace keymill {

namespace {

// Per user: the same name under another account is another instance.
std::string UserScopedName(const std::string& name) {
    // The uid becomes a suffix, so for example name "app" under uid 1000 becomes "app-1000".
    return name + "-" + std::to_string(::getuid());
}

std::filesystem::path LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to the standard temp directory.
    std::filesystem::path folder =
        (runtime != nullptr && *runtime != '\0') ? std::filesystem::path(runtime)
                                                 : std::filesystem::temp_directory_path();
    return folder / (UserScopedName(name) + ".lock");
}

// An abstract socket: nothing on disk to clean up after a crash.
socklen_t SocketAddress(const std::string& name, sockaddr_un& address) {
    // Zeroing the whole address also supplies the leading zero byte in sun_path that makes the
    // name abstract.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string id = UserScopedName(name);
    // The id is cut to fit after the leading zero byte, keeping one byte of sun_path spare.
    std::size_t n = std::min(id.size(), sizeof(address.sun_path) - 2);
    std::memcpy(address.sun_path + 1, id.data(), n);
    // Abstract names are compared over exactly the given length, so the length counts only the
    // used bytes. For "app-1000" it is the offset of sun_path plus 1 plus 8, and AskFirstToShow
    // builds the same length through this function.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

}  // namespace

bool SingleInstance::Acquire(const std::string& name, const std::string& record) {
    Release();
    int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file nothing proves another instance runs; refusing
        // here would keep the program from ever starting.
        return true;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The flock belongs to
    // this open file, so it ends when the descriptor is closed or the process exits.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Keeping the descriptor open holds the lock until Release. The file is truncated before
    // writing so that a shorter record leaves no tail of an earlier, longer one.
    lock_ = fd;
    // Who holds the lock, for a later start to name; the lock itself is what
    // counts, so a record that cannot be written changes nothing.
    if (::ftruncate(fd, 0) == 0 && !record.empty()) {
        (void)!::pwrite(fd, record.data(), record.size(), 0);
    }
    // SOCK_NONBLOCK lets ShowRequested's accept loop end when no client waits. If the socket
    // cannot be made, bound or listened on, listener_ stays empty and the instance still counts as
    // acquired, only without show requests.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ != kNoNativeHandle) {
        sockaddr_un address{};
        socklen_t length = SocketAddress(name, address);
        if (::bind(Fd(listener_), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(Fd(listener_), 4) != 0) {
            ::close(Fd(listener_));
            listener_ = kNoNativeHandle;
        }
    }
    return true;
}

// Reads the record without taking the lock. An absent file, a symlink at the path (refused by
// O_NOFOLLOW) or a failed open yields an empty string.
std::string SingleInstance::HolderRecord(const std::string& name) {
    int fd = ::open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    std::string record(4096, '\0');
    const ssize_t n = ::pread(fd, record.data(), record.size(), 0);
    ::close(fd);
    // A read error (-1) and an empty file both give an empty string, and a record longer than 4096
    // bytes is cut there.
    record.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return record;
}

// Returns true only when both the connect to the holder's abstract address and the full five-byte
// write succeed. It returns false when nothing listens under that name.
bool SingleInstance::AskFirstToShow(const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    socklen_t length = SocketAddress(name, address);
    bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                   ::write(fd, "show\n", 5) == 5;
    ::close(fd);
    return reached;
}

// Accepts and closes every pending connection until accept4 fails on the non-blocking listener.
// Several requests since the last poll therefore collapse into one true, and the written text is
// never read.
bool SingleInstance::ShowRequested() {
    if (listener_ == kNoNativeHandle) {
        return false;
    }
    bool requested = false;
    for (;;) {
        int client = ::accept4(Fd(listener_), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            break;
        }
        requested = true;
        ::close(client);
    }
    return requested;
}

// Each handle is reset to kNoNativeHandle after closing, so further calls find nothing to do.
void SingleInstance::Release() {
    if (listener_ != kNoNativeHandle) {
        ::close(Fd(listener_));
        listener_ = kNoNativeHandle;
    }
    if (lock_ != kNoNativeHandle) {
        ::flock(Fd(lock_), LOCK_UN);
        ::close(Fd(lock_));
        lock_ = kNoNativeHandle;
    }
}

}  // namespace keymill
