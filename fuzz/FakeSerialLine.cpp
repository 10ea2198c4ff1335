/*
 * Implements the serial port's operations against the single process-wide FakeSerialLine instead
 * of a device. Open claims the line and gives the port a fixed handle. Each write is appended to
 * the line's record, and a write that ends a line moves the next scripted reply into the receive
 * queue. Reads take at most `chunk` bytes from the queue, starting at the `read` offset. Port
 * methods other than Open and Close fail on a port that has no handle. Probing and the candidate
 * list answer from the same line.
 */
#include "fuzz/FakeSerialLine.h"

#include <algorithm>
#include <cstring>

#include "platform/SerialPort.h"

namespace keymill {

namespace fuzz {
// A function-local static, so every SerialPort in the process and the fuzz target that scripts the
// line share this one instance.
FakeSerialLine& TheFakeLine() {
    static FakeSerialLine line;
    return line;
}
}  // namespace fuzz

namespace {
using fuzz::TheFakeLine;
// Any non-negative value marks a port as open, because every check only tests handle_ >= 0.
constexpr int kFakeHandle = 1000;
}  // namespace

SerialPort::~SerialPort() {
    if (handle_ >= 0) {
        (void)Close();
    }
}

Status SerialPort::Open(const std::string& path) {
    auto& line = TheFakeLine();
    // Opening a port that is already open succeeds without doing anything. Only one port can hold
    // the line, so Open on a second object returns kPermissionDenied until the first one closes.
    if (handle_ >= 0) {
        return err::kOk;
    }
    if (path.empty()) {
        return err::kFileNotFound;
    }
    if (line.openFails || line.open) {
        return err::kPermissionDenied;
    }
    line.open = true;
    handle_ = kFakeHandle;
    return err::kOk;
}

// Only the data-bit count is checked, and it must be from 5 to 8 inclusive.
Status SerialPort::Configure(const SerialLineSettings& settings) {
    return handle_ >= 0 && settings.dataBits >= 5 && settings.dataBits <= 8 ? err::kOk
                                                                            : err::kCommError;
}

Status SerialPort::CurrentSettings(SerialLineSettings& settings) const {
    // Reports default-constructed settings, not the settings Configure was given.
    settings = SerialLineSettings{};
    return handle_ >= 0 ? err::kOk : err::kCommError;
}

Status SerialPort::ClearHandshake() {
    return handle_ >= 0 ? err::kOk : err::kCommError;
}

Status SerialPort::BytesWaiting(std::size_t& count) const {
    count = 0;
    auto& line = TheFakeLine();
    // A device with nothing to say reads as a broken line rather than a
    // silent one: the loops then end at once instead of after their time-outs.
    if (handle_ < 0 || line.Waiting() == 0) {
        return err::kDeviceIo;
    }
    // Example: with 10 bytes waiting and chunk 4, the count reported is 4.
    count = std::min(line.Waiting(), line.chunk);
    return err::kOk;
}

Status SerialPort::Read(std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    auto& line = TheFakeLine();
    if (handle_ < 0) {
        return err::kDeviceIo;
    }
    // The caller's buffer caps the read further. With 10 bytes waiting, chunk 4 and a 3-byte
    // buffer, 3 bytes are copied and read advances by 3. An empty queue copies nothing and still
    // returns kOk.
    got = std::min({buffer.size(), line.Waiting(), line.chunk});
    std::memcpy(buffer.data(), line.queue.data() + line.read, got);
    line.read += got;
    return err::kOk;
}

// Returns at once whatever the time-out, so a caller never blocks here.
bool SerialPort::WaitForInput(std::chrono::milliseconds) const {
    return handle_ >= 0 && TheFakeLine().Waiting() > 0;
}

Status SerialPort::Write(std::span<const uint8_t> data, std::size_t& written,
                         std::chrono::milliseconds) {
    written = 0;
    auto& line = TheFakeLine();
    if (handle_ < 0) {
        return err::kDeviceIo;
    }
    line.written.append(reinterpret_cast<const char*>(data.data()), data.size());
    written = data.size();
    // A line end finishes a command: the device answers it.
    if (!data.empty() && data.back() == '\n' && !line.replies.empty()) {
        line.queue += line.replies.front();
        line.replies.pop_front();
    }
    return err::kOk;
}

Status SerialPort::Close() {
    if (handle_ < 0) {
        return err::kOk;
    }
    // Clearing the flag lets ProbeSerialPort report kPresent and lets another port open the line.
    handle_ = -1;
    TheFakeLine().open = false;
    return err::kOk;
}

PortPresence ProbeSerialPort(const std::string& path) {
    return path.empty()         ? PortPresence::kAbsent
           : TheFakeLine().open ? PortPresence::kInUse
                                : PortPresence::kPresent;
}

std::vector<std::string> SerialPortCandidates() {
    return {"fake0"};
}

}  // namespace keymill
