#pragma once
// keymill-cli scrawl FILE --size M -o OUT [--force] [--dump-stages]: "Prepare
// multimedia file" without the wizard — M bytes of key material made from an
// arbitrary file, written to OUT.

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace keymill::cli {

// Scrawls `input` into `size` bytes (1 .. 104857600) and writes them as
// `output`. Without `force` an existing output is refused before any work and
// left alone; `dumpStages` writes the five stage dumps into the current folder.
// Returns 0, or 1 after a message on `err`.
int RunScrawl(const std::filesystem::path& input, int64_t size,
              const std::filesystem::path& output, bool force, bool dumpStages,
              std::ostream& err);

}  // namespace keymill::cli
