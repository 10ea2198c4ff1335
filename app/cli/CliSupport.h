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

// The exit code of a command line that was not understood, as everywhere.
inline constexpr int kUsageError = 2;

// Every error line keymill-cli writes starts so, as other tools' do.
inline constexpr std::string_view kErrorPrefix = "keymill-cli: ";

// Prints the error text of `status` (or `what` when given) on `err`, after the
// prefix; returns exit code 1.
int ReportFailure(std::ostream& err, Status status, std::string_view what = {});

// The same for a failure about one file, which the line names: "File not
// found: /x"; an existing output file reads "/x exists; use --force".
int ReportFileFailure(std::ostream& err, Status status, const std::filesystem::path& file);
// Whether `path` may take a new output file: 0 when nothing stands there, or
// when `force` is given and a regular file does (the only kind --force
// replaces); 58 for an existing file without `force`; 75 for anything else at
// that name (a folder, link, device or pipe), which is never replaced.
[[nodiscard]] Status CheckOutputPath(const std::filesystem::path& path, bool force);
// Reports a refusal of CheckOutputPath on `err`; returns exit code 1.
int RefuseOutputPath(std::ostream& err, const std::filesystem::path& path, Status status);

// Writes `bytes` as the file `path`. Without `force` an existing file is refused
// with 58 and stays untouched, anything but a regular file with 75 (see
// CheckOutputPath); the file appears complete or not at all.
[[nodiscard]] Status WriteOutputFile(const std::filesystem::path& path,
                                     std::span<const uint8_t> bytes, bool force);

}  // namespace keymill::cli
