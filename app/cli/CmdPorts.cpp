/*
 * Asks a generator object for its comma-separated port list and prints one port per line.
 */
#include "app/cli/CmdPorts.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "sources/ComRecording.h"

namespace keymill::cli {

// With no ports it writes a note to err and still returns 0.
int RunPorts(std::ostream& out, std::ostream& err, const std::vector<std::string>& candidates) {
    cCOMrecording generator;
    generator.SetPortCandidates(candidates);
    std::string list = generator.PortList();
    if (list.empty()) {
        err << kErrorPrefix << "No serial port found.\n";
        return 0;
    }
    std::size_t start = 0;
    // The <= bound lets the piece after the last comma print: "a,b" prints a and b, and a trailing
    // comma, as in "a,", adds a final empty line.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        out << list.substr(start, comma - start) << '\n';
        start = comma + 1;
    }
    return 0;
}

void AddPortsCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("ports", "List the serial ports a hardware generator may use");
    cmd->callback([&exitCode] { exitCode = RunPorts(std::cout, std::cerr); });
}

}  // namespace keymill::cli
