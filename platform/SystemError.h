#pragma once
// Maps the operating system's error codes onto the runtime error numbers.

#include "platform/Status.h"

namespace keymill {

// errno (POSIX) or a GetLastError() value (Windows) as a runtime error number;
// 0 stays 0, anything without a closer meaning becomes 57 ("Device I/O error").
[[nodiscard]] Status StatusFromSystemError(int systemError);

// The same for the calling thread's last system error.
[[nodiscard]] Status StatusFromLastSystemError();

// The calling thread's last system error code as the platform reports it.
[[nodiscard]] int LastSystemError();

}  // namespace keymill
