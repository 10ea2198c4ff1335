#pragma once
// An in-process stand-in for the serial line, linked into the generator fuzz
// target in place of the system's implementation of platform/SerialPort.h.
// It plays a device whose replies come from the fuzz input: every line the
// program writes releases the next scripted reply into the receive queue,
// which hands out at most `chunk` bytes per look, as a real line trickles.
// An empty queue reports a read error, so no loop waits for input that never
// comes (a real line would give the same partial line after its time-out).

#include <cstddef>
#include <deque>
#include <string>

namespace keymill::fuzz {

struct FakeSerialLine {
    std::deque<std::string> replies;  // one per written line, in order
    std::string queue;                // received bytes; those before `read` are taken
    std::size_t read = 0;
    std::size_t chunk = 1;  // most bytes one look at the queue reports
    std::string written;    // everything the program sent
    bool openFails = false;
    bool open = false;

    [[nodiscard]] std::size_t Waiting() const { return queue.size() - read; }
};

// The one line all SerialPort objects of the process talk to.
FakeSerialLine& TheFakeLine();

}  // namespace keymill::fuzz
