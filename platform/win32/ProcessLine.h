#pragma once
// Starting a program from a command line already in the form Windows takes
// (program and arguments quoted by the caller), for callers whose arguments
// follow a program's own rules rather than CommandLineToArgvW's.

#include <string>

namespace keymill {

// Starts the program shown in its normal window, inheriting none of our
// handles, and does not wait for it. False when it could not be started.
[[nodiscard]] bool StartProcessLine(std::wstring line);

}  // namespace keymill
