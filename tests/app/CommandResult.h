#pragma once
// What one keymill-cli command gave: its exit code and what it wrote to its
// output and error streams.

#include <ostream>
#include <sstream>
#include <string>

namespace keymill::test {

struct CommandResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs `command(out, err)` on two string streams.
template <class Command>
CommandResult Captured(const Command& command) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = command(out, err);
    return {code, out.str(), err.str()};
}

}  // namespace keymill::test
