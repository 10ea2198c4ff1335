#pragma once
// Opens the system's sound settings from the wizard's "Audio devices" button.
// The program is started on a worker thread, which then keeps running for a
// few seconds so that the wizard stays locked while the settings window
// appears; a second press in that time cannot start it twice.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "keymaterial/WorkerThread.h"
#include "platform/ProcessLauncher.h"

namespace keymill {

class C_CPL_START : public WorkerThread {
public:
    // How long the task lasts from its start when a program was started.
    static constexpr std::chrono::seconds kDefaultDuration{4};

    using Launcher = std::function<bool(const CommandLine&)>;

    C_CPL_START();
    ~C_CPL_START() override { Join(); }

    // 1 on systems of the newer generation; chooses the commands.
    void SetVersionIndicator(int32_t indicator);
    // Replaces the commands tried, in order (the system's by default).
    void SetCommands(std::vector<CommandLine> commands) { commands_ = std::move(commands); }
    // Replaces what starts a command (StartDetachedProcess by default).
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    void SetDuration(std::chrono::duration<double> duration) { duration_ = duration; }

    // After the task: whether one of the commands could be started, and which
    // (an index into the commands; -1 when none).
    [[nodiscard]] bool ProgramStarted() const noexcept { return startedIndex_.load() >= 0; }
    [[nodiscard]] int StartedIndex() const noexcept { return startedIndex_.load(); }

protected:
    void Main() override;

private:
    std::vector<CommandLine> commands_;
    Launcher launcher_;
    std::chrono::duration<double> duration_{kDefaultDuration};
    std::atomic<int> startedIndex_{-1};
};

}  // namespace keymill
