#pragma once
// Reads a passphrase from standard input for the subcommands that take one
// (check-value, generate --passphrase-stdin): one line, bounded, straight into
// wiped memory, so no growing string leaves stale copies behind.

#include <cstddef>
#include <istream>

#include "platform/SecretText.h"

namespace keymill::cli {

// Longest passphrase line accepted (the passphrase itself is checked
// elsewhere: at most 64 characters count).
inline constexpr std::size_t kMaxPassphraseLine = 1024;

enum class SecretLine {
    kRead,     // a line (perhaps empty) without its LF or CR LF
    kEnd,      // the input ended before any character
    kTooLong,  // longer than the limit: the rest of the line is read and dropped, `line` is empty
};

[[nodiscard]] SecretLine ReadSecretLine(std::istream& in, SecretText& line,
                                        std::size_t limit = kMaxPassphraseLine);

}  // namespace keymill::cli
