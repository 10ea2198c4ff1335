#pragma once
// keymill-cli sha256 FILE...: the checksum of each file in the form sha256sum
// prints, computed by the same file-hashing worker the archive uses.

#include <ostream>
#include <string>
#include <vector>

namespace keymill::cli {

// One line "<64 hex digits>  <FILE>" per readable file on `out`, in the order
// given; a name holding a backslash, line feed or carriage return is escaped
// and its line starts with a backslash, as sha256sum does. Each file that
// cannot be read gets a message on `err` and the others are still hashed.
// Returns 0 when every file was hashed, else 1.
int RunSha256(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace keymill::cli
