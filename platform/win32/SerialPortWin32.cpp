// Serial lines on Windows: \\.\COMn opened without sharing, line settings
// through the DCB, reads that never wait (COMMTIMEOUTS), the receive-queue
// size from ClearCommError and the modem-status query as the presence probe.
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/SerialPort.h"
#include "platform/SerialPortCalls.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"
#include "platform/win32/Win32Handle.h"

namespace keymill {

namespace {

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

bool ReadCommState(HANDLE h, DCB& dcb) {
    dcb = DCB{};
    dcb.DCBlength = sizeof dcb;
    return ::GetCommState(h, &dcb) != 0;
}

// Reads the line's settings block, lets `change` edit it and writes it back;
// 69 when the driver refuses either step.
template <typename Change>
Status ChangeCommState(HANDLE h, Change change) {
    DCB dcb;
    if (!ReadCommState(h, dcb)) {
        return err::kCommError;
    }
    change(dcb);
    if (!::SetCommState(h, &dcb)) {
        return err::kCommError;
    }
    return err::kOk;
}

}  // namespace

Status OpenSerialLine(const std::string& path, NativeHandle& handle) {
    HANDLE h = OpenDevice(path);
    if (h == INVALID_HANDLE_VALUE) {
        return OpenFailure(::GetLastError());
    }
    // Raw bytes: binary mode, no XON/XOFF (it would swallow 0x11 and 0x13), no
    // error replacement, nothing stripped; modem lines do not gate reading.
    const Status raw = ChangeCommState(h, [](DCB& dcb) {
        dcb.fBinary = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        dcb.fDsrSensitivity = FALSE;
    });
    if (raw != err::kOk) {
        ::CloseHandle(h);
        return raw;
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
    handle = reinterpret_cast<NativeHandle>(h);
    return err::kOk;
}

Status LineConfigure(NativeHandle handle, const SerialLineSettings& s) {
    if (s.dataBits < 4 || s.dataBits > 8) {
        return err::kCommError;
    }
    return ChangeCommState(H(handle), [&s](DCB& dcb) {
        dcb.BaudRate = s.baud;
        dcb.ByteSize = static_cast<BYTE>(s.dataBits);
        const bool parity = s.parityEnabled && s.parity != SerialParity::kNone;
        dcb.fParity = parity ? TRUE : FALSE;
        // NOPARITY 0, ODDPARITY 1, EVENPARITY 2, MARKPARITY 3, SPACEPARITY 4: the same numbers.
        dcb.Parity = parity ? static_cast<BYTE>(s.parity) : NOPARITY;
        // ONESTOPBIT 0, ONE5STOPBITS 1, TWOSTOPBITS 2: the same numbers.
        dcb.StopBits = static_cast<BYTE>(s.stopBits);
    });
}

Status LineSettings(NativeHandle handle, SerialLineSettings& s) {
    DCB dcb;
    if (!ReadCommState(H(handle), dcb)) {
        return err::kCommError;
    }
    s.baud = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    s.parityEnabled = dcb.fParity != 0 && dcb.Parity != NOPARITY;
    s.parity = s.parityEnabled ? static_cast<SerialParity>(dcb.Parity) : SerialParity::kNone;
    s.stopBits = static_cast<SerialStopBits>(dcb.StopBits);
    return err::kOk;
}

Status LineClearHandshake(NativeHandle handle) {
    return ChangeCommState(H(handle), [](DCB& dcb) {
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
    });
}

Status LineBytesWaiting(NativeHandle handle, std::size_t& count) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(H(handle), &errors, &status)) {
        return StatusFromLastSystemError();
    }
    count = status.cbInQue;
    return err::kOk;
}

Status LineRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got) {
    while (got < buffer.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, 1u << 20));
        if (!::ReadFile(H(handle), buffer.data() + got, want, &n, nullptr)) {
            return StatusFromLastSystemError();
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return err::kOk;
}

bool LineWaitForInput(NativeHandle handle, std::chrono::milliseconds limit) {
    // Polled rather than waited for with WaitCommEvent: the handle is not
    // overlapped, and a blocking wait could not be given a limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t waiting = 0;
        if (LineBytesWaiting(handle, waiting) != err::kOk) {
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

Status LineWrite(NativeHandle handle, std::span<const uint8_t> data, std::size_t& written,
                 std::chrono::milliseconds limit) {
    COMMTIMEOUTS timeouts{};
    if (::GetCommTimeouts(H(handle), &timeouts)) {
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(
            std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 1 << 30));
        (void)::SetCommTimeouts(H(handle), &timeouts);
    }
    while (written < data.size()) {
        DWORD n = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 20));
        if (!::WriteFile(H(handle), data.data() + written, want, &n, nullptr)) {
            return StatusFromLastSystemError();
        }
        if (n == 0) {
            return err::kDeviceTimeout;
        }
        written += n;
    }
    return err::kOk;
}

Status LineClose(NativeHandle handle) {
    if (!::CloseHandle(H(handle))) {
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
    const std::vector<std::string> named = NamedSerialPorts(NamedPorts());
    return std::find(named.begin(), named.end(), path) != named.end();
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

// Windows has no device folders to look through: the classic names COM1..COM20.
std::vector<std::string> HardwareSerialPorts(const std::filesystem::path&,
                                             const std::filesystem::path&) {
    std::vector<std::string> paths;
    for (int n = 1; n <= 20; ++n) {
        paths.push_back("COM" + std::to_string(n));
    }
    return paths;
}

}  // namespace keymill
