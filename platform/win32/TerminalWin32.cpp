#include <windows.h>

#include "platform/Terminal.h"

namespace keymill {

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

}  // namespace keymill
