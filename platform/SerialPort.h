#pragma once
// A serial line as the generator link needs it: open by name, line settings,
// receive-queue size, non-blocking reads, writes, and port discovery.
//
// Statuses: a missing device is 53; a device that another program holds
// (access denied, busy, or held exclusively) is 70; a device that is not a
// serial line, or refuses the line settings, is 69 ("Comm error"); other
// failures follow StatusFromSystemError.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/Status.h"

namespace keymill {

enum class SerialParity : int32_t { kNone = 0, kOdd = 1, kEven = 2, kMark = 3, kSpace = 4 };
enum class SerialStopBits : int32_t { kOne = 0, kOneAndHalf = 1, kTwo = 2 };

struct SerialLineSettings {
    uint32_t baud = 9600;
    int32_t dataBits = 8;  // 5..8 on POSIX systems
    // Parity bits are sent and checked only when enabled and the parity is not kNone.
    bool parityEnabled = false;
    SerialParity parity = SerialParity::kNone;
    // POSIX lines know one or two stop bits: one and a half is sent as two.
    SerialStopBits stopBits = SerialStopBits::kOne;
};

class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens the device for reading and writing and takes it for this process
    // alone. The line is switched to raw bytes (no echo, no character
    // translation, no software flow control, modem lines ignored for reading)
    // so binary data passes unchanged; hardware flow control keeps the port's
    // own setting.
    [[nodiscard]] Status Open(const std::string& path);
    [[nodiscard]] bool IsOpen() const noexcept { return handle_ != kNoNativeHandle; }
    // The OS handle of the open line, kNoNativeHandle when closed.
    [[nodiscard]] NativeHandle Handle() const noexcept { return handle_; }

    // Any rate is passed to the driver as it is, so the fifteen classic rates
    // including 14400, 56000, 128000 and 256000 work where the hardware can.
    [[nodiscard]] Status Configure(const SerialLineSettings& settings);
    // Reads back the line settings in force (for checks and tests).
    [[nodiscard]] Status CurrentSettings(SerialLineSettings& settings) const;

    // Switches off all flow control: RTS/CTS, XON/XOFF both ways, and drops DTR
    // and RTS where the device has modem lines.
    [[nodiscard]] Status ClearHandshake();

    // Bytes waiting in the receive queue.
    [[nodiscard]] Status BytesWaiting(std::size_t& count) const;
    // Takes up to buffer.size() bytes that have arrived; never waits.
    [[nodiscard]] Status Read(std::span<uint8_t> buffer, std::size_t& got);
    // Waits until input arrives or `limit` has passed; true when input is waiting.
    [[nodiscard]] bool WaitForInput(std::chrono::milliseconds limit) const;
    // Writes all of `data`, waiting at most `limit` for the line to accept it;
    // `written` receives the count that went out. 24 when the time ran out.
    [[nodiscard]] Status Write(std::span<const uint8_t> data, std::size_t& written,
                               std::chrono::milliseconds limit = std::chrono::seconds(8));

    [[nodiscard]] Status Close();

private:
  NativeHandle handle_ = kNoNativeHandle;
};

// Result of probing a port, the numbers the port list works with.
enum class PortPresence : int32_t { kAbsent = 0, kPresent = 1, kInUse = 2 };

// Opens `path` briefly, asks for the modem status and closes it again. A
// pseudo-terminal, which has no modem lines, counts as present; on Windows,
// where such a line fails the status query, only when KEYMILL_PORTS names it.
[[nodiscard]] PortPresence ProbeSerialPort(const std::string& path);

// Device paths that may be serial ports on this machine, in a stable order:
// first the ports named in the environment variable KEYMILL_PORTS (paths
// separated by ':', e.g. a generator simulator's pseudo-terminal), then USB
// adapters (/dev/ttyUSB*, /dev/ttyACM*), other hardware lines, then on-board
// UARTs (/dev/ttyS*), each family by number (ttyUSB2 before ttyUSB10). A USB
// adapter is named by its stable /dev/serial/by-id/ link when it has one. Only
// devices that really exist as serial hardware are named; they are not probed.
[[nodiscard]] std::vector<std::string> SerialPortCandidates();

// The same from given places: `named` as KEYMILL_PORTS, the tty class folder
// (/sys/class/tty) and the device folder (/dev).
[[nodiscard]] std::vector<std::string> SerialPortCandidatesIn(std::string_view named,
                                                              const std::filesystem::path& sysTty,
                                                              const std::filesystem::path& dev);

}  // namespace keymill
