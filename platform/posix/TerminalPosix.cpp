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

}  // namespace keymill
