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

struct AnalyzeOptions {
    // Also print the quality report's lines.
    bool report = false;
    // Also write the byte histogram as an SVG picture here (when not empty).
    std::filesystem::path histogram;
    // Replace an existing picture.
    bool force = false;
};

// Prints the analysis lines on `out` and returns 0 whatever the verdicts; a
// file that cannot be analysed, or a picture that cannot be written, gives a
// message on `err` and 1 (the picture is written whole or not at all).
int RunAnalyze(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
               const AnalyzeOptions& options = {});

}  // namespace keymill::cli
