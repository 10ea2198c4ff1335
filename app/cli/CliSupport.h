#pragma once
// Pieces every keymill-cli subcommand shares: how a failing status is reported
// and how an output file is written.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string_view>

#include "platform/Status.h"

namespace keymill::cli {

// Prints the error text of `status` (or `what` when given) on `err`; returns exit code 1.
int ReportFailure(std::ostream& err, Status status, std::string_view what = {});

// Writes `bytes` as the file `path`. Without `force` an existing file is refused
// with 58 and stays untouched; the file appears complete or not at all.
[[nodiscard]] Status WriteOutputFile(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, bool force);

}  // namespace keymill::cli
