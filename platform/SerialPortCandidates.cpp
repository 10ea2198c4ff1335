// The candidate list is built the same way on every system: first the ports
// the user named in KEYMILL_PORTS, then the machine's own serial hardware,
// each port once.

#include <algorithm>
#include <utility>

#include "platform/SerialPort.h"
#include "platform/SerialPortCalls.h"

namespace keymill {

std::vector<std::string> NamedSerialPorts(std::string_view named) {
    std::vector<std::string> ports;
    for (std::size_t start = 0; start <= named.size();) {
        std::size_t colon = named.find(':', start);
        if (colon == std::string_view::npos) {
            colon = named.size();
        }
        if (colon > start) {
            ports.emplace_back(named.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return ports;
}

std::vector<std::string> SerialPortCandidatesIn(std::string_view named,
                                                const std::filesystem::path& sysTty,
                                                const std::filesystem::path& dev) {
    std::vector<std::string> paths;
    auto add = [&paths](std::string path) {
        // The port list is comma-separated; a port is offered once.
        if (!path.empty() && path.find(',') == std::string::npos &&
            std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(std::move(path));
        }
    };
    // Named ports come first, as given: the user asked for them.
    for (std::string& port : NamedSerialPorts(named)) {
        add(std::move(port));
    }
    for (std::string& port : HardwareSerialPorts(sysTty, dev)) {
        add(std::move(port));
    }
    return paths;
}

}  // namespace keymill
