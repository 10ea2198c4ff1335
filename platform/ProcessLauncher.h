#pragma once
// Starting another program of the desktop (the sound settings) and leaving it
// to run on its own. No shell is involved: a command is the program's name,
// looked up on the search path, followed by its arguments.

#include <cstdint>
#include <string>
#include <vector>

namespace keymill {

using CommandLine = std::vector<std::string>;

// Starts `command` without waiting for it to end. True when the program could
// be started; false when it is not installed, cannot be run, or `command` is
// empty. The started program outlives nothing of ours: it is reaped when it
// ends and does not hold the caller's files open.
[[nodiscard]] bool StartDetachedProcess(const CommandLine& command);

// The commands that open the system's sound settings, best first; a caller
// tries them in turn until one starts. `newerSystem` is 1 on systems of the
// newer generation (it chooses the page on systems that have two kinds).
[[nodiscard]] std::vector<CommandLine> SoundSettingsCommands(int32_t newerSystem);

}  // namespace keymill
