#pragma once
// Where a long operation shows how far it has come. The wizard puts its
// progress bar and percent label behind this; headless callers attach none,
// and an operation without a display neither shows anything nor pauses.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace keymill {

class ProgressDisplay {
public:
    ProgressDisplay() = default;
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    virtual ~ProgressDisplay() = default;

    // The operation has reached `percent` (0..100).
    virtual void ShowPercent(int32_t percent) = 0;

    // A short stop after a step so the user can see the movement. A window
    // backend may override it to keep its events flowing while it waits.
    virtual void Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
};

// The percent label's text: the decimal value followed by "%", e.g. "32%".
inline std::string PercentText(int32_t percent) { return std::to_string(percent) + "%"; }

}  // namespace keymill
