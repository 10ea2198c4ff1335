// Serial lines on Windows: \\.\COMn opened without sharing, line settings
// through the DCB, reads that never wait (COMMTIMEOUTS), the receive-queue
// size from ClearCommError and the modem-status query as the presence probe.
#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/SerialPort.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace {

HANDLE H(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// "COM12" needs the device namespace (\\.\COM12) above COM9; it works for all.
std::wstring DeviceName(const std::string& name) {
    std::wstring wide = PathFromUtf8(name).native();
    if (wide.rfind(L"\\\\.\\", 0) == 0) {
        return wide;
    }
    return L"\\\\.\\" + wide;
}

HANDLE OpenDevice(const std::string& name) {
    // No sharing: the port belongs to this process alone while it is open.
    return ::CreateFileW(DeviceName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

Status OpenFailure(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return err::kFileNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return err::kPermissionDenied;
        default:
            return StatusFromSystemError(static_cast<int>(code));
    }
}

}  // namespace

SerialPort::~SerialPort() {
    if (handle_ != kNoNativeHandle) {
        (void)Close();
    }
}

Status SerialPort::Open(const std::string& path) {
    if (handle_ != kNoNativeHandle) {
        return err::kFileIsOpen;
    }
    if (path.empty()) {
        return err::kFileNotFound;
    }
    HANDLE h = OpenDevice(path);
    if (h == INVALID_HANDLE_VALUE) {
        return OpenFailure(::GetLastError());
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) {
        ::CloseHandle(h);
        return err::kCommError;
    }
    // Raw bytes: binary mode, no XON/XOFF (it would swallow 0x11 and 0x13), no
    // error replacement, nothing stripped; modem lines do not gate reading.
    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDsrSensitivity = FALSE;
    if (!::SetCommState(h, &dcb)) {
        ::CloseHandle(h);
        return err::kCommError;
    }
    // Reads return at once with what has arrived; writes are bounded per call.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 8000;
    if (!::SetCommTimeouts(h, &timeouts)) {
        ::CloseHandle(h);
        return err::kCommError;
    }
    handle_ = reinterpret_cast<NativeHandle>(h);
    return err::kOk;
}

Status SerialPort::Configure(const SerialLineSettings& s) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle_), &dcb)) {
        return err::kCommError;
    }
    if (s.dataBits < 4 || s.dataBits > 8) {
        return err::kCommError;
    }
    dcb.BaudRate = s.baud;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    const bool parity = s.parityEnabled && s.parity != SerialParity::kNone;
    dcb.fParity = parity ? TRUE : FALSE;
    // NOPARITY 0, ODDPARITY 1, EVENPARITY 2, MARKPARITY 3, SPACEPARITY 4: the same numbers.
    dcb.Parity = parity ? static_cast<BYTE>(s.parity) : NOPARITY;
    // ONESTOPBIT 0, ONE5STOPBITS 1, TWOSTOPBITS 2: the same numbers.
    dcb.StopBits = static_cast<BYTE>(s.stopBits);
    if (!::SetCommState(H(handle_), &dcb)) {
        return err::kCommError;
    }
    return err::kOk;
}

Status SerialPort::CurrentSettings(SerialLineSettings& s) const {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle_), &dcb)) {
        return err::kCommError;
    }
    s.baud = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    s.parityEnabled = dcb.fParity != 0 && dcb.Parity != NOPARITY;
    s.parity = s.parityEnabled ? static_cast<SerialParity>(dcb.Parity) : SerialParity::kNone;
    s.stopBits = static_cast<SerialStopBits>(dcb.StopBits);
    return err::kOk;
}

Status SerialPort::ClearHandshake() {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle_), &dcb)) {
        return err::kCommError;
    }
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    if (!::SetCommState(H(handle_), &dcb)) {
        return err::kCommError;
    }
    return err::kOk;
}

Status SerialPort::BytesWaiting(std::size_t& count) const {
    count = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(H(handle_), &errors, &status)) {
        return StatusFromLastSystemError();
    }
    count = status.cbInQue;
    return err::kOk;
}

Status SerialPort::Read(std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    while (got < buffer.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, 1u << 20));
        if (!::ReadFile(H(handle_), buffer.data() + got, want, &n, nullptr)) {
            return StatusFromLastSystemError();
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return err::kOk;
}

bool SerialPort::WaitForInput(std::chrono::milliseconds limit) const {
    if (handle_ == kNoNativeHandle) {
        return false;
    }
    // Polled rather than waited for with WaitCommEvent: the handle is not
    // overlapped, and a blocking wait could not be given a limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t waiting = 0;
        if (BytesWaiting(waiting) != err::kOk) {
            std::this_thread::sleep_until(deadline);
            return false;
        }
        if (waiting > 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Status SerialPort::Write(std::span<const uint8_t> data, std::size_t& written,
                         std::chrono::milliseconds limit) {
    written = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    COMMTIMEOUTS timeouts{};
    if (::GetCommTimeouts(H(handle_), &timeouts)) {
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(
            std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 1 << 30));
        (void)::SetCommTimeouts(H(handle_), &timeouts);
    }
    while (written < data.size()) {
        DWORD n = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        if (!::WriteFile(H(handle_), data.data() + written, want, &n, nullptr)) {
            return StatusFromLastSystemError();
        }
        if (n == 0) {
            return err::kDeviceTimeout;
        }
        written += n;
    }
    return err::kOk;
}

Status SerialPort::Close() {
    if (handle_ == kNoNativeHandle) {
        return err::kOk;
    }
    HANDLE h = H(std::exchange(handle_, kNoNativeHandle));
    if (!::CloseHandle(h)) {
        return StatusFromLastSystemError();
    }
    return err::kOk;
}

namespace {

std::string NamedPorts() {
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(L"KEYMILL_PORTS", value, 1024);
    if (length == 0 || length >= 1024) {
        return {};
    }
    return Utf8FromPath(std::filesystem::path(std::wstring(value, length)));
}

bool NamedByUser(const std::string& path) {
    const std::string named = NamedPorts();
    for (std::size_t start = 0; start <= named.size();) {
        std::size_t colon = named.find(':', start);
        if (colon == std::string::npos) {
            colon = named.size();
        }
        if (named.compare(start, colon - start, path) == 0) {
            return true;
        }
        start = colon + 1;
    }
    return false;
}

}  // namespace

PortPresence ProbeSerialPort(const std::string& path) {
    if (path.empty()) {
        return PortPresence::kAbsent;
    }
    HANDLE h = OpenDevice(path);
    if (h == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_ACCESS_DENIED ? PortPresence::kInUse
                                                       : PortPresence::kAbsent;
    }
    DWORD modem = 0;
    const bool answered = ::GetCommModemStatus(h, &modem) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::CloseHandle(h);
    if (answered) {
        return PortPresence::kPresent;
    }
    // A line without modem lines (a generator simulator's pseudo-terminal that
    // Wine maps to a COM name, a bare virtual port) cannot answer the status
    // query; when the user named it in KEYMILL_PORTS, opening it is proof enough.
    return NamedByUser(path) ? PortPresence::kPresent : PortPresence::kAbsent;
}

std::vector<std::string> SerialPortCandidates() {
    return SerialPortCandidatesIn(NamedPorts(), {}, {});
}

// Windows has no device folders to look through (`sysTty` and `dev` are not
// used): the ports named in KEYMILL_PORTS (separated by ':', e.g. COM5 for a
// generator simulator), then the classic names COM1..COM20.
std::vector<std::string> SerialPortCandidatesIn(std::string_view named,
                                                const std::filesystem::path&,
                                                const std::filesystem::path&) {
    std::vector<std::string> paths;
    auto add = [&paths](std::string path) {
        // The port list is comma-separated; a port is offered once.
        if (!path.empty() && path.find(',') == std::string::npos &&
            std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    };
    for (std::size_t start = 0; start <= named.size();) {
        std::size_t colon = named.find(':', start);
        if (colon == std::string_view::npos) {
            colon = named.size();
        }
        add(std::string(named.substr(start, colon - start)));
        start = colon + 1;
    }
    for (int n = 1; n <= 20; ++n) {
        add("COM" + std::to_string(n));
    }
    return paths;
}

}  // namespace keymill
