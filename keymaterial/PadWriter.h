#pragma once
// Writing finished key material as the PAD file. A PAD file is a flat file of
// random bytes with no header, trailer or checksum.

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/Status.h"

namespace keymill {

// The storage variants, by the wizard's values for them.
inline constexpr int32_t kPadVariant1 = 1101;  // renew only the last part, keep the passphrases
inline constexpr int32_t kPadVariant2 = 1102;  // replace the whole file

// Writes `pad` (S bytes) for `variant`:
// - Variant 1: an existing file of F > S bytes keeps its first F - S bytes and
//   gets `pad` as its last S bytes; a file of at most S bytes becomes `pad`. If
//   the file is missing, path + ".save" is written instead, from its start: an
//   existing ".save" file keeps whatever it had beyond S bytes.
// - Variant 2: the file becomes exactly `pad`.
// The new content is assembled in a temporary file beside the target and
// renamed over it, so a failure at any point leaves the old file exactly as it
// was and no temporary file behind. Returns 0 or the runtime error number of
// the failure; an unknown variant or an empty `pad` gives 5 and touches nothing.
[[nodiscard]] Status WritePad(const std::filesystem::path& path, int32_t variant,
                              std::span<const uint8_t> pad);

// The content WritePad would give an existing PAD file `current`, written as
// the file `copy` instead (complete or not at all); `current` is only read.
// This is how a new PAD is staged before it is installed. 53 when Variant 1
// finds no `current`; otherwise as WritePad.
[[nodiscard]] Status WriteNewPadCopy(const std::filesystem::path& current,
                                     const std::filesystem::path& copy, int32_t variant,
                                     std::span<const uint8_t> pad);

}  // namespace keymill
