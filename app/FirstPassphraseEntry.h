#pragma once
// The first passphrase of a Variant 2 generation, which replaces every
// passphrase of the host: typed twice, checked, and kept only until the
// passphrase file has been written.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Language.h"
#include "host/MessageIndex.h"
#include "host/PassphraseInstall.h"
#include "platform/Dialog.h"

namespace keymill {

namespace firstphrase {
// No passphrase can be longer than its block.
inline constexpr int32_t kLongest = 64;
}  // namespace firstphrase

// Characters of a UTF-8 text, counted as Unicode code points.
[[nodiscard]] std::size_t CountCharacters(std::string_view utf8) noexcept;

// 0 when the two entries make an acceptable first passphrase, otherwise the
// message index of the first objection: 90 they differ, 91 shorter than
// `minLength`, 92 longer than `maxLength`, 93 a character outside Windows-1252.
[[nodiscard]] int32_t CheckFirstPassphrase(std::string_view entry, std::string_view confirmation,
                                           int32_t minLength, int32_t maxLength);

// Asks until the user gives an acceptable passphrase (true, `passphrase`
// holds it) or cancels (false, `passphrase` emptied). Every objection is shown
// before asking again. The entries are wiped once they have been checked.
// Bounds outside 1..64 are brought into that range.
[[nodiscard]] bool AskFirstPassphrase(Dialog& dialog, const C_LANGUAGE& texts, int32_t minLength,
                                      int32_t maxLength, FirstPassphrase& passphrase);

}  // namespace keymill
