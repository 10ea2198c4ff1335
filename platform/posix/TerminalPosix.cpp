#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Terminal.h"

namespace keymill {

bool IsTerminal(StandardStream stream) {
    int fd = STDERR_FILENO;
    if (stream == StandardStream::kInput) {
        fd = STDIN_FILENO;
    } else if (stream == StandardStream::kOutput) {
        fd = STDOUT_FILENO;
    }
    return ::isatty(fd) == 1;
}

namespace {

// One hidden input at a time; the signal handler needs the saved state
// without any object to reach it through.
struct termios g_saved {};
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

void RestoreAndRaise(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::raise(signal);
}

}  // namespace

HiddenTerminalInput::HiddenTerminalInput() {
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        return;
    }
    struct sigaction restore {};
    restore.sa_handler = RestoreAndRaise;
    sigemptyset(&restore.sa_mask);
    ::sigaction(SIGINT, &restore, &g_previousInt);
    ::sigaction(SIGTERM, &restore, &g_previousTerm);
    struct termios hidden = g_saved;
    // The line end the user types is not echoed either; the caller ends the line.
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0;
    if (!active_) {
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    }
}

HiddenTerminalInput::~HiddenTerminalInput() {
    if (!active_) {
        return;
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
}

}  // namespace keymill
