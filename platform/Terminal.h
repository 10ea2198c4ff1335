#pragma once
// Whether a standard stream is an interactive terminal, so command-line tools
// draw progress bars only for a person watching and never into a log file.

namespace keymill {

enum class StandardStream { kInput, kOutput, kError };

[[nodiscard]] bool IsTerminal(StandardStream stream);

}  // namespace keymill
