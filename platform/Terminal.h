#pragma once
// Whether a standard stream is an interactive terminal, so command-line tools
// draw progress bars only for a person watching and never into a log file;
// and typing a secret on one without it being shown.

namespace keymill {

enum class StandardStream { kInput, kOutput, kError };

[[nodiscard]] bool IsTerminal(StandardStream stream);

// While it lives, what is typed on the terminal at standard input is not
// echoed (a passphrase). Ctrl-C or SIGTERM meanwhile puts the echo back
// before the program ends, so the shell is never left blind. Does nothing
// when standard input is no terminal.
class HiddenTerminalInput {
  public:
    HiddenTerminalInput();
    ~HiddenTerminalInput();
    HiddenTerminalInput(const HiddenTerminalInput&) = delete;
    HiddenTerminalInput& operator=(const HiddenTerminalInput&) = delete;

    // Whether the echo was turned off.
    [[nodiscard]] bool Active() const noexcept { return active_; }

  private:
    bool active_ = false;
};

}  // namespace keymill
