#pragma once
// How line settings become the kernel's termios2 control and input flags.
// Kept apart from the ioctl calls so the encoding can be checked without a
// real UART (a pseudo-terminal always reports 8 data bits and no parity).

#include <cstdint>

#include "platform/SerialPort.h"

namespace keymill::posix {

struct LineFlags {
    uint32_t cflag = 0;
    uint32_t iflag = 0;
    uint32_t ispeed = 0;
    uint32_t ospeed = 0;
};

// Replaces the speed, size, parity and stop-bit parts of `flags`; the other
// bits stay. False for settings the line discipline cannot express (data bits
// outside 5..8, rate 0).
[[nodiscard]] bool EncodeLineSettings(const SerialLineSettings& settings, LineFlags& flags);
[[nodiscard]] SerialLineSettings DecodeLineSettings(const LineFlags& flags);

}  // namespace keymill::posix
