#pragma once
// keymill-cli check-value PAD: the check value of a passphrase over a PAD file,
// the value Tessarin's passphrase file stores for that passphrase.

#include <filesystem>
#include <istream>
#include <ostream>

namespace keymill::cli {

// Reads one passphrase line (UTF-8, without its line end "\n" or "\r\n") from
// `in`, builds the passphrase block exactly as the installation does and prints
// the check value as 16 lower-case hex digits and a line end. A passphrase with
// characters outside Windows-1252, an empty one, or a PAD that does not load
// gives a message on `err` and 1.
int RunCheckValue(const std::filesystem::path& pad, std::istream& in, std::ostream& out,
                  std::ostream& err);

}  // namespace keymill::cli
