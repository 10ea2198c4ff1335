#pragma once
// Short generator limits for tests that go through a handshake, a stream or a
// close, so that they do not sleep through the device's real figures. The
// answer and silence limits stay well above what a loaded machine takes to
// pass a byte through a pseudo-terminal. The simulator writes each reply in one
// piece and stops streaming as soon as it reads "#rnd stop#", so a few
// milliseconds of quiet drain its line.

#include <chrono>

#include "sources/ComRecording.h"

namespace keymill::test {

inline constexpr GeneratorTiming kQuickGenerator{.settle = std::chrono::milliseconds(5),
                                                 .answer = std::chrono::milliseconds(2000),
                                                 .silence = std::chrono::milliseconds(1000),
                                                 .drainQuiet = std::chrono::milliseconds(10),
                                                 .commandQuiet = std::chrono::milliseconds(2)};

// For the tests that wait a limit out on purpose: a silent device, a stream
// that stops or pauses beyond the silence limit. There the limit is the whole
// wait, and no load can make such a device answer or stream in time, so it is
// shorter still; a device that does answer keeps kQuickGenerator's margins.
inline constexpr GeneratorTiming kQuickAnswerLimit = [] {
    GeneratorTiming t = kQuickGenerator;
    t.answer = std::chrono::milliseconds(60);
    return t;
}();
inline constexpr GeneratorTiming kQuickSilenceLimit = [] {
    GeneratorTiming t = kQuickGenerator;
    t.silence = std::chrono::milliseconds(50);
    return t;
}();

}  // namespace keymill::test
