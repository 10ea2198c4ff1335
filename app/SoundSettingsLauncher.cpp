/*
 * Opens the system's sound settings by trying its commands in order until one starts. It then
 * holds the caller until `duration_` has passed since the attempt began. If no command starts,
 * startedIndex_ stays -1.
 */
#include "app/SoundSettingsLauncher.h"

#include <thread>

namespace keymill {

C_CPL_START::C_CPL_START() : commands_(SoundSettingsCommands(0)), launcher_(StartDetachedProcess) {}

void C_CPL_START::SetVersionIndicator(int32_t indicator) {
    // Any nonzero indicator selects the command list for the newer system generation.
    commands_ = SoundSettingsCommands(indicator != 0 ? 1 : 0);
}

void C_CPL_START::Main() {
    const auto started = std::chrono::steady_clock::now();
    startedIndex_.store(-1);
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        if (launcher_ && launcher_(commands_[i])) {
            startedIndex_.store(static_cast<int>(i));
            break;
        }
    }
    // Nothing came up: the user is told at once rather than after the wait.
    if (startedIndex_.load() < 0) {
        return;
    }
    // The wait counts from before the launches, so time spent starting the process is part of
    // `duration_` rather than added to it.
    const auto until =
        started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration_);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace keymill
