#pragma once
// A file taken to hold random numbers already: its first PAD-size bytes
// become the PAD directly once the analyzer accepts them.

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/Status.h"

namespace keymill {

class cPADanalyzer;

namespace randomfile {
inline constexpr Status kTooSmall = -4;         // fewer bytes than the PAD needs
inline constexpr Status kAnalysisFailed = -99;  // the analyzer could not run
}  // namespace randomfile

// Reads the first bytes.size() bytes of the file into `bytes`: 0, -4 when the
// file is shorter, or the error number of a failed file operation. Unless the
// result is 0, `bytes` is all zero afterwards. The file is never changed.
[[nodiscard]] Status ReadRawFile(const std::filesystem::path& path, std::span<uint8_t> bytes);

// Fills `pad` from the file and has it assessed as a finished PAD: 0 when
// accepted, a status of ReadRawFile, -99 when the analysis fails, or the
// analyzer's final verdict.
[[nodiscard]] Status CheckRandomFile(const std::filesystem::path& path, std::span<uint8_t> pad,
                                     cPADanalyzer& analyzer);

}  // namespace keymill
