#pragma once
// keymill-cli's command line as a whole: the subcommands, --help and
// --version, and the exit codes (0 success, 1 a failed operation, 2 a command
// line that was not understood).

#include <ostream>
#include <string>
#include <vector>

#include "app/cli/CliSupport.h"

namespace keymill::cli {

// Runs keymill-cli with `args` (without the program name).
[[nodiscard]] int RunCli(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);

}  // namespace keymill::cli
