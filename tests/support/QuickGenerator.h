#pragma once
// Short generator limits for tests that go through a handshake, a stream or a
// close, so that they do not sleep through the device's real figures. The
// answer and silence limits stay well above what a loaded machine takes to
// pass a byte through a pseudo-terminal.

#include <chrono>

#include "sources/ComRecording.h"

namespace keymill::test {

inline constexpr GeneratorTiming kQuickGenerator{std::chrono::milliseconds(20),
                                                 std::chrono::milliseconds(2000),
                                                 std::chrono::milliseconds(1000)};

}  // namespace keymill::test
