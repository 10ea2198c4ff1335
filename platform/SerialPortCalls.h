#pragma once
// The system's own share of the serial-port candidate list; the portable part
// (ports named by the user first, each port once) is SerialPortCandidates.cpp.
// Only platform/ uses this.

#include <filesystem>
#include <string>
#include <vector>

namespace keymill {

// Serial hardware this machine has, in the order the list offers it. POSIX
// looks through the tty class folder `sysTty` and the device folder `dev`;
// Windows has no such folders and ignores them.
[[nodiscard]] std::vector<std::string> HardwareSerialPorts(const std::filesystem::path& sysTty,
                                                           const std::filesystem::path& dev);

}  // namespace keymill
