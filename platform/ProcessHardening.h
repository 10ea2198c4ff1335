#pragma once
// Keeps key material out of crash dumps: a release build forbids the system to
// write a core file of the process, and (on Linux) stops other processes of the
// same user from attaching to it or reading its memory through /proc.

#include "platform/Status.h"

namespace keymill {

// Turns on permanent data execution prevention for the process where the
// system leaves it to the program; 0 where it is always on (Linux, 64-bit
// Windows), else 0 or the system's refusal as an error number.
[[nodiscard]] Status EnableExecutionPrevention();

// Sets the core-file limit to 0 and marks the process as not dumpable. 0, or
// the error number of the first step that failed (the other is still tried).
[[nodiscard]] Status ForbidCoreDumps();

// True when no core file can be written: the limit is 0 and the process is not
// dumpable.
[[nodiscard]] bool CoreDumpsForbidden();

}  // namespace keymill
