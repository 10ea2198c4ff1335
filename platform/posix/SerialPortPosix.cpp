// Serial lines on Linux through termios2, so that any rate reaches the driver
// (BOTHER) rather than only the few the classic speed constants know.
//
// <asm/termbits.h> declares its own struct termios and clashes with
// <termios.h>; this file includes only the kernel's version and must stay the
// only one that does.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/SerialPortCalls.h"
#include "platform/SystemError.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/SerialLineFlags.h"

namespace keymill {

namespace {

// UNIX98 pseudo-terminal slaves have majors 136 to 143; they have no modem lines.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    unsigned int major = ::major(st.st_rdev);
    return major >= 136 && major <= 143;
}

bool IsTerminal(int fd) {
    struct termios2 t {};
    return ioctl(fd, TCGETS2, &t) == 0;
}

Status OpenFailure(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EBUSY:
            // Someone else holds the line (or it is locked to another user).
            return err::kPermissionDenied;
        case ENXIO:
        case ENODEV:
            return err::kFileNotFound;
        default:
            return StatusFromSystemError(error);
    }
}

void CloseQuietly(int fd) {
    while (::close(fd) != 0 && errno == EINTR) {
    }
}

int OpenDevice(const std::string& path) {
    int fd;
    do {
        // O_NONBLOCK: a line without carrier would otherwise block the open.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Another program's advisory lock on the device (or our own open on another
// descriptor) means the line is taken; a root process is not kept out by
// TIOCEXCL, so this lock is what keeps two users of one line apart.
bool LockDevice(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

namespace posix {

bool EncodeLineSettings(const SerialLineSettings& s, LineFlags& f) {
    if (s.baud == 0 || s.dataBits < 5 || s.dataBits > 8) {
        return false;
    }
    f.cflag &= ~static_cast<uint32_t>(CBAUD | (CBAUD << IBSHIFT));
    f.cflag |= BOTHER | (BOTHER << IBSHIFT);
    f.ispeed = s.baud;
    f.ospeed = s.baud;

    static constexpr uint32_t kSizes[] = {CS5, CS6, CS7, CS8};
    f.cflag &= ~static_cast<uint32_t>(CSIZE);
    f.cflag |= kSizes[s.dataBits - 5];

    f.cflag &= ~static_cast<uint32_t>(PARENB | PARODD | CMSPAR);
    f.iflag &= ~static_cast<uint32_t>(INPCK);
    if (s.parityEnabled && s.parity != SerialParity::kNone) {
        f.cflag |= PARENB;
        f.iflag |= INPCK;
        switch (s.parity) {
            case SerialParity::kOdd: f.cflag |= PARODD; break;
            case SerialParity::kEven: break;
            // Stick parity: with CMSPAR, PARODD selects mark, its absence space.
            case SerialParity::kMark: f.cflag |= CMSPAR | PARODD; break;
            case SerialParity::kSpace: f.cflag |= CMSPAR; break;
            case SerialParity::kNone: break;
        }
    }

    // The line discipline has no one-and-a-half stop bits; two is the nearest
    // a receiver set to 1.5 still accepts.
    if (s.stopBits == SerialStopBits::kOne) {
        f.cflag &= ~static_cast<uint32_t>(CSTOPB);
    } else {
        f.cflag |= CSTOPB;
    }
    return true;
}

SerialLineSettings DecodeLineSettings(const LineFlags& f) {
    SerialLineSettings s;
    s.baud = f.ospeed;
    switch (f.cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    s.parityEnabled = (f.cflag & PARENB) != 0;
    if (!s.parityEnabled) {
        s.parity = SerialParity::kNone;
    } else if ((f.cflag & CMSPAR) != 0) {
        s.parity = (f.cflag & PARODD) != 0 ? SerialParity::kMark : SerialParity::kSpace;
    } else {
        s.parity = (f.cflag & PARODD) != 0 ? SerialParity::kOdd : SerialParity::kEven;
    }
    s.stopBits = (f.cflag & CSTOPB) != 0 ? SerialStopBits::kTwo : SerialStopBits::kOne;
    return s;
}

}  // namespace posix

Status OpenSerialLine(const std::string& path, NativeHandle& handle) {
    int fd = OpenDevice(path);
    if (fd < 0) {
        return OpenFailure(errno);
    }
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        CloseQuietly(fd);
        return err::kCommError;
    }
    if (!LockDevice(fd)) {
        CloseQuietly(fd);
        return err::kPermissionDenied;
    }
    (void)ioctl(fd, TIOCEXCL);

    // Raw bytes: the random stream must reach us unchanged, so no CR/LF
    // translation, no echo back to the device, and no XON/XOFF, which would
    // swallow the bytes 0x11 and 0x13. CLOCAL lets reads work without carrier.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0) {
        (void)ioctl(fd, TIOCNXCL);
        CloseQuietly(fd);
        return err::kCommError;
    }
    handle = fd;
    return err::kOk;
}

Status LineConfigure(NativeHandle handle, const SerialLineSettings& s) {
    struct termios2 t {};
    if (ioctl(Fd(handle), TCGETS2, &t) != 0) {
        return err::kCommError;
    }
    posix::LineFlags flags{t.c_cflag, t.c_iflag, t.c_ispeed, t.c_ospeed};
    if (!posix::EncodeLineSettings(s, flags)) {
        return err::kCommError;
    }
    t.c_cflag = flags.cflag;
    t.c_iflag = flags.iflag;
    t.c_ispeed = flags.ispeed;
    t.c_ospeed = flags.ospeed;
    if (ioctl(Fd(handle), TCSETS2, &t) != 0) {
        return err::kCommError;
    }
    return err::kOk;
}

Status LineSettings(NativeHandle handle, SerialLineSettings& s) {
    struct termios2 t {};
    if (ioctl(Fd(handle), TCGETS2, &t) != 0) {
        return err::kCommError;
    }
    s = posix::DecodeLineSettings({t.c_cflag, t.c_iflag, t.c_ispeed, t.c_ospeed});
    return err::kOk;
}

Status LineClearHandshake(NativeHandle handle) {
    struct termios2 t {};
    if (ioctl(Fd(handle), TCGETS2, &t) != 0) {
        return err::kCommError;
    }
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (ioctl(Fd(handle), TCSETS2, &t) != 0) {
        return err::kCommError;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(Fd(handle), TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        return err::kCommError;
    }
    return err::kOk;
}

Status LineBytesWaiting(NativeHandle handle, std::size_t& count) {
    int n = 0;
    if (ioctl(Fd(handle), FIONREAD, &n) != 0) {
        return StatusFromSystemError(errno);
    }
    count = n > 0 ? static_cast<std::size_t>(n) : 0;
    return err::kOk;
}

Status LineRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got) {
    while (got < buffer.size()) {
        ssize_t r = ::read(Fd(handle), buffer.data() + got, buffer.size() - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        }
        if (errno != EINTR) {
            return StatusFromSystemError(errno);
        }
    }
    return err::kOk;
}

bool LineWaitForInput(NativeHandle handle, std::chrono::milliseconds limit) {
    struct pollfd p {};
    p.fd = Fd(handle);
    p.events = POLLIN;
    int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, 1 << 30));
    int r = ::poll(&p, 1, timeout);
    if (r > 0 && (p.revents & POLLIN) != 0) {
        return true;
    }
    if (r > 0) {
        // Hang-up or error with nothing to read (an unplugged adapter): poll
        // would report it again at once and no byte can come, so the caller
        // waits out its time instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    }
    return false;
}

Status LineWrite(NativeHandle handle, std::span<const uint8_t> data, std::size_t& written,
                 std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (written < data.size()) {
        ssize_t r = ::write(Fd(handle), data.data() + written, data.size() - written);
        if (r > 0) {
            written += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return StatusFromSystemError(errno);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return err::kDeviceTimeout;
        }
        struct pollfd p {};
        p.fd = Fd(handle);
        p.events = POLLOUT;
        (void)::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 100)));
    }
    return err::kOk;
}

Status LineClose(NativeHandle handle) {
    int fd = Fd(handle);
    // Exclusive mode belongs to the device, not to our descriptor: left set, it
    // would keep everyone else out while any other descriptor stays open.
    (void)ioctl(fd, TIOCNXCL);
    if (::close(fd) != 0 && errno != EINTR) {
        return StatusFromSystemError(errno);
    }
    return err::kOk;
}

PortPresence ProbeSerialPort(const std::string& path) {
    if (path.empty()) {
        return PortPresence::kAbsent;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return PortPresence::kAbsent;
    }
    int fd = OpenDevice(path);
    if (fd < 0) {
        int e = errno;
        return (e == EACCES || e == EPERM || e == EBUSY) ? PortPresence::kInUse : PortPresence::kAbsent;
    }
    PortPresence result = PortPresence::kAbsent;
    if (!IsTerminal(fd)) {
        result = PortPresence::kAbsent;
    } else if (!LockDevice(fd)) {
        result = PortPresence::kInUse;
    } else {
        int status = 0;
        if (ioctl(fd, TIOCMGET, &status) == 0) {
            result = PortPresence::kPresent;
        } else if ((errno == ENOTTY || errno == EINVAL) && IsPseudoTerminal(fd)) {
            result = PortPresence::kPresent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CloseQuietly(fd);
    return result;
}

namespace {

// Sorting key: adapters a user plugs in first, then on-board UARTs; within a
// family by number, so ttyUSB2 comes before ttyUSB10.
std::tuple<int, std::string, unsigned long> CandidateKey(std::string_view name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
        --digits;
    }
    std::string prefix(name.substr(0, digits));
    unsigned long number = 0;
    std::from_chars(name.data() + digits, name.data() + name.size(), number);
    int rank = 2;
    if (prefix == "ttyUSB") {
        rank = 0;
    } else if (prefix == "ttyACM") {
        rank = 1;
    } else if (prefix == "ttyS") {
        rank = 3;
    }
    return {rank, prefix, number};
}

bool UartPresent(const std::filesystem::path& sysEntry) {
    // The 8250 driver registers ports without hardware behind them; their
    // type is 0 (unknown).
    std::ifstream in(sysEntry / "type");
    int type = -1;
    if (in >> type) {
        return type != 0;
    }
    return true;
}

// The stable names udev gives USB serial devices, by the device they lead to.
std::vector<std::pair<std::string, std::filesystem::path>> ByIdLinks(
    const std::filesystem::path& dev) {
    std::vector<std::pair<std::string, std::filesystem::path>> links;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dev / "serial" / "by-id", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::canonical(it->path(), linkError);
        if (!linkError) {
            links.emplace_back(target.filename().string(), it->path());
        }
    }
    std::sort(links.begin(), links.end());
    return links;
}

}  // namespace

std::vector<std::string> SerialPortCandidates() {
    const char* named = std::getenv("KEYMILL_PORTS");
    return SerialPortCandidatesIn(named != nullptr ? named : "", "/sys/class/tty", "/dev");
}

std::vector<std::string> HardwareSerialPorts(const std::filesystem::path& sysTty,
                                             const std::filesystem::path& dev) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(sysTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path entry = it->path();
        std::string name = entry.filename().string();
        // Only devices backed by hardware have a "device" link; consoles and
        // pseudo-terminals do not.
        std::error_code linkError;
        if (!std::filesystem::exists(entry / "device", linkError)) {
            continue;
        }
        if (name.rfind("ttyS", 0) == 0 && !UartPresent(entry)) {
            continue;
        }
        if (name.find(',') != std::string::npos) {
            continue;  // the port list is comma-separated
        }
        if (!std::filesystem::exists(dev / name, linkError)) {
            continue;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CandidateKey(a) < CandidateKey(b);
    });
    const auto byId = ByIdLinks(dev);
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        auto link = std::find_if(byId.begin(), byId.end(),
                                 [&name](const auto& entry) { return entry.first == name; });
        paths.push_back(link != byId.end() ? link->second.string() : (dev / name).string());
    }
    return paths;
}

}  // namespace keymill
