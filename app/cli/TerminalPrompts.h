#pragma once
// Questions keymill-cli asks a person at a terminal: a secret line typed
// without echo, and a yes/no question whose default is No.

#include <istream>
#include <ostream>
#include <string_view>

#include "platform/SecureBuffer.h"

namespace keymill::cli {

// One line of `in` without its line end, into wiped memory. False at the end
// of the input before any character, or for a line longer than `maxLength`
// (then `tooLong` is set).
[[nodiscard]] bool ReadSecretLine(std::istream& in, SecureBuffer& line, bool& tooLong,
                                  std::size_t maxLength);

// Shows `prompt` on `err` and reads one secret line; on a terminal what is
// typed is not shown.
[[nodiscard]] bool PromptSecretLine(std::istream& in, std::ostream& err, std::string_view prompt,
                                    SecureBuffer& line, bool& tooLong, std::size_t maxLength);

// Shows "`question` [y/N] " on `err`; true only for an answer of y or yes (or
// the German j, ja), in any case. An empty line or the end of input is No.
[[nodiscard]] bool AskYesNo(std::istream& in, std::ostream& err, std::string_view question);

}  // namespace keymill::cli
