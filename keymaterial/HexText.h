#pragma once
// Bytes as lower-case hexadecimal text, two digits a byte: the form in which
// checksums, PAD identifiers and check values are written out.

#include <cstdint>
#include <span>
#include <string>

namespace keymill {

// Throws std::bad_alloc like any string; callers that must not throw catch it.
[[nodiscard]] std::string LowerHex(std::span<const uint8_t> bytes);

}  // namespace keymill
