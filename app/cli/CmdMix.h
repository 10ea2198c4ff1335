#pragma once
// keymill-cli mix FILE -o OUT [--force]: the bytes of a file mixed by the pad
// mixing hash, written to another file.

#include <filesystem>
#include <ostream>

namespace keymill::cli {

// Mixes all bytes of `input` (fewer than 65536 stay as they are) and writes
// them as `output`. Without `force` an existing output is refused and left
// alone. Returns 0, or 1 after a message on `err`.
int RunMix(const std::filesystem::path& input, const std::filesystem::path& output, bool force,
           std::ostream& err);

}  // namespace keymill::cli
