#pragma once
// What each system supplies beneath the parts of SerialPort.h that are the
// same everywhere: the calls on a line (SerialPort.cpp checks that one is open
// first; each call does what the SerialPort member of that name describes)
// and the machine's own ports (SerialPortCandidates.cpp puts the ports the
// user named first and offers each port once). Only platform/ uses this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/SerialPort.h"
#include "platform/Status.h"

namespace keymill {

// Opens the device `path` (not empty) for this process alone and switches the
// line to raw bytes, as SerialPort::Open describes. On success `handle`
// receives the open line; on failure it is untouched.
[[nodiscard]] Status OpenSerialLine(const std::string& path, NativeHandle& handle);

[[nodiscard]] Status LineConfigure(NativeHandle handle, const SerialLineSettings& settings);
[[nodiscard]] Status LineSettings(NativeHandle handle, SerialLineSettings& settings);
[[nodiscard]] Status LineClearHandshake(NativeHandle handle);
[[nodiscard]] Status LineBytesWaiting(NativeHandle handle, std::size_t& count);
[[nodiscard]] Status LineRead(NativeHandle handle, std::span<uint8_t> buffer, std::size_t& got);
[[nodiscard]] bool LineWaitForInput(NativeHandle handle, std::chrono::milliseconds limit);
[[nodiscard]] Status LineWrite(NativeHandle handle, std::span<const uint8_t> data,
                               std::size_t& written, std::chrono::milliseconds limit);
[[nodiscard]] Status LineClose(NativeHandle handle);

// The ports a KEYMILL_PORTS value names (separated by ':'), in its order;
// empty names are left out.
[[nodiscard]] std::vector<std::string> NamedSerialPorts(std::string_view named);

// Serial hardware this machine has, in the order the list offers it. POSIX
// looks through the tty class folder `sysTty` and the device folder `dev`;
// Windows has no such folders and ignores them.
[[nodiscard]] std::vector<std::string> HardwareSerialPorts(const std::filesystem::path& sysTty,
                                                           const std::filesystem::path& dev);

}  // namespace keymill
