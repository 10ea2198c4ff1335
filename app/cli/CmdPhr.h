#pragma once
// keymill-cli phr FILE: what a passphrase file holds, one "key=value" per line.

#include <filesystem>
#include <ostream>

namespace keymill::cli {

// Loads the passphrase file and prints "status=<n>"; when n is 0 also
// "format=<0|1>", "padId=<16 hex digits>" and "<letter>=<16 hex digits>" for
// every used entry in the order A..H. Returns 0 when the status is 0, else 1
// (with a short explanation on `err`).
int RunPhr(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace keymill::cli
