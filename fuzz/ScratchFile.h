#pragma once
// The readers under fuzzing take file names, not buffers: each input is
// written to one scratch file per process and read back from there. The
// folder is the system's temporary folder (tools/fuzz.sh points TMPDIR at a
// memory-backed one), so no run touches the disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace keymill::fuzz {

// A file in a folder of this process's own, made on first use; the same
// name always gives the same path.
[[nodiscard]] std::filesystem::path ScratchPath(std::string_view name);

// Replaces the content of the scratch file `name` and returns its path.
std::filesystem::path WriteScratch(std::string_view name, const uint8_t* data, std::size_t size);

// Ends the process with a message on stderr; the fuzzer reports it as a crash
// together with the input that led to it.
[[noreturn]] void Fail(std::string_view what);

}  // namespace keymill::fuzz
