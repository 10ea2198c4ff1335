#pragma once
// What each system supplies beneath the parts of SerialPort.h that are the
// same everywhere: opening a line (SerialPort.cpp checks the call first) and
// the machine's own ports (SerialPortCandidates.cpp puts the ports the user
// named first and offers each port once). Only platform/ uses this.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/Status.h"

namespace keymill {

// Opens the device `path` (not empty) for this process alone and switches the
// line to raw bytes, as SerialPort::Open describes. On success `handle`
// receives the open line; on failure it is untouched.
[[nodiscard]] Status OpenSerialLine(const std::string& path, NativeHandle& handle);

// Serial hardware this machine has, in the order the list offers it. POSIX
// looks through the tty class folder `sysTty` and the device folder `dev`;
// Windows has no such folders and ignores them.
[[nodiscard]] std::vector<std::string> HardwareSerialPorts(const std::filesystem::path& sysTty,
                                                           const std::filesystem::path& dev);

}  // namespace keymill
