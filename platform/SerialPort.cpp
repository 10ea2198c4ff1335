// What a serial port does the same on every system: it owns one line and
// refuses calls while none is open. The calls on the line itself are in
// SerialPortCalls.h.
#include "platform/SerialPort.h"

#include <utility>

#include "platform/SerialPortCalls.h"

namespace keymill {

// Close's status is dropped because a destructor has no way to report it; a port that was never
// opened or is already closed skips the call.
SerialPort::~SerialPort() {
    if (handle_ != kNoNativeHandle) {
        (void)Close();
    }
}

Status SerialPort::Open(const std::string& path) {
    // A second Open on an open port is refused, so the line already held is neither leaked nor
    // replaced.
    if (handle_ != kNoNativeHandle) {
        return err::kFileIsOpen;
    }
    if (path.empty()) {
        return err::kFileNotFound;
    }
    // OpenSerialLine writes handle_ only on success, so after a failed open the port stays closed
    // and IsOpen is false.
    return OpenSerialLine(path, handle_);
}

Status SerialPort::Configure(const SerialLineSettings& settings) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineConfigure(handle_, settings);
}

Status SerialPort::CurrentSettings(SerialLineSettings& settings) const {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineSettings(handle_, settings);
}

Status SerialPort::ClearHandshake() {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineClearHandshake(handle_);
}

Status SerialPort::BytesWaiting(std::size_t& count) const {
    // The count is zeroed before the open check, so a caller sees 0 even when the port is closed.
    count = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineBytesWaiting(handle_, count);
}

Status SerialPort::Read(std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineRead(handle_, buffer, got);
}

bool SerialPort::WaitForInput(std::chrono::milliseconds limit) const {
    if (handle_ == kNoNativeHandle) {
        // A closed port answers "no input" rather than an error status.
        return false;
    }
    return LineWaitForInput(handle_, limit);
}

Status SerialPort::Write(std::span<const uint8_t> data, std::size_t& written,
                         std::chrono::milliseconds limit) {
    written = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return LineWrite(handle_, data, written, limit);
}

Status SerialPort::Close() {
    if (handle_ == kNoNativeHandle) {
        return err::kOk;
    }
    // handle_ is cleared before LineClose runs, so the port counts as closed even if LineClose
    // fails, and a second Close returns success.
    return LineClose(std::exchange(handle_, kNoNativeHandle));
}

}  // namespace keymill
