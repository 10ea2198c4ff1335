#pragma once
// keymill-cli analyze FILE: the analyzer's figures and verdicts for all bytes
// of a file.

#include <filesystem>
#include <ostream>

#include "platform/SecureBuffer.h"
#include "platform/Status.h"

namespace keymill::cli {

// The analyzer and the mixer count bytes in 32 bits.
inline constexpr int64_t kMaxKeyFileSize = 2147483647;

// Reads a whole file of at most kMaxKeyFileSize bytes into `out`: 53 for a
// missing file, 6 for a larger one (nothing is read then), other file errors
// as they come.
[[nodiscard]] Status ReadKeyFile(const std::filesystem::path& path, SecureBuffer& out);

// Prints the analysis lines on `out` and returns 0 whatever the verdicts; a
// file that cannot be analysed gives a message on `err` and 1.
int RunAnalyze(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace keymill::cli
