#pragma once
// keymill-cli acquire: N raw random bytes from a hardware generator on a
// serial port (or, with --sound, from the sound card), written to a file.
//
//   keymill-cli acquire --port P [--baud B --data-bits D --parity none|odd|even|mark|space
//                       --stop-bits 1|1.5|2] --size N -o OUT [--force]
//   keymill-cli acquire --sound --size N -o OUT [--force]
//
// The file appears complete or not at all: a failed handshake, a time-out or
// Ctrl-C leave no file and exit with 1.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "sources/ComRecording.h"

namespace keymill::cli {

struct AcquireOptions {
    std::string port;
    bool sound = false;
    int32_t baud = 256000;
    int32_t dataBits = 8;
    std::string parity = "none";
    std::string stopBits = "1";
    int64_t size = 0;
    std::filesystem::path output;
    bool force = false;
    bool verbose = false;
    // The generator's limits (tests shorten them).
    GeneratorTiming generatorTiming;
    // After "#rnd stop#", before the last bytes are read and the line is
    // closed: the generation's figure (tests shorten it).
    std::chrono::milliseconds streamStopWait{250};
};

// Largest acquisition the command accepts (100 MiB).
inline constexpr int64_t kMaxAcquireSize = 104857600;

// Runs one acquisition; messages and the progress bar go to `err`. Returns 0,
// or 1 after a message. Ctrl-C (SIGINT) while it runs stops the transfer.
int RunAcquire(const AcquireOptions& options, std::ostream& err);

}  // namespace keymill::cli
