#pragma once
// keymill-cli ports: the serial ports the hardware generator may hang on, one
// device path a line, in the order and number the wizard offers them.

#include <ostream>
#include <string>
#include <vector>

namespace keymill::cli {

// Lists the ports on `out` (nothing when there are none; a note on `err`).
// `candidates` replaces the system's device paths (for tests). Returns 0.
int RunPorts(std::ostream& out, std::ostream& err, const std::vector<std::string>& candidates = {});

}  // namespace keymill::cli
