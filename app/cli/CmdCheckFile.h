#pragma once
// keymill-cli check-file FILE --size M: the check the wizard runs on a file
// activated as random numbers — a WAV recording (name ending in ".wav" in any
// case) or any other file — with a PAD of M bytes.

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace keymill::cli {

// Prints "status=<n>" and "levelFlag=<n>", then the analyzer's lines when the
// analysis ran; returns 0 whatever the status. A size outside 1 .. 2147483647
// or a PAD that cannot be allocated gives a message on `err` and 1.
int RunCheckFile(const std::filesystem::path& file, int64_t size, std::ostream& out,
                 std::ostream& err);

}  // namespace keymill::cli
