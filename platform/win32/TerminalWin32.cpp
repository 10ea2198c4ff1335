#include <windows.h>

#include "platform/Terminal.h"

namespace keymill {

namespace {

HANDLE g_input = nullptr;
DWORD g_savedMode = 0;

// Ctrl-C or a closed window meanwhile: the echo comes back before the program
// ends, so the console is never left blind; the next handler then decides.
BOOL WINAPI RestoreEcho(DWORD) {
    ::SetConsoleMode(g_input, g_savedMode);
    return FALSE;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
    DWORD which = STD_ERROR_HANDLE;
    if (stream == StandardStream::kInput) {
        which = STD_INPUT_HANDLE;
    } else if (stream == StandardStream::kOutput) {
        which = STD_OUTPUT_HANDLE;
    }
    // A console answers GetConsoleMode; a file or pipe does not.
    DWORD mode = 0;
    HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

HiddenTerminalInput::HiddenTerminalInput() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || ::GetConsoleMode(input, &mode) == 0) {
        return;
    }
    g_input = input;
    g_savedMode = mode;
    ::SetConsoleCtrlHandler(RestoreEcho, TRUE);
    // Lines are still read whole; only what is typed is not shown.
    active_ = ::SetConsoleMode(input, (mode | ENABLE_LINE_INPUT) & ~DWORD{ENABLE_ECHO_INPUT}) != 0;
    if (!active_) {
        ::SetConsoleCtrlHandler(RestoreEcho, FALSE);
    }
}

HiddenTerminalInput::~HiddenTerminalInput() {
    if (!active_) {
        return;
    }
    ::SetConsoleMode(g_input, g_savedMode);
    ::SetConsoleCtrlHandler(RestoreEcho, FALSE);
}

}  // namespace keymill
