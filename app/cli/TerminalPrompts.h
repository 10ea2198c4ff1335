#pragma once
// Questions keymill-cli asks a person at a terminal: a secret line typed
// without echo, and a yes/no question whose default is No.

#include <istream>
#include <ostream>
#include <string_view>

#include "app/cli/SecretLine.h"
#include "platform/SecretText.h"

namespace keymill::cli {

// Shows `prompt` on `err` and reads one secret line (see ReadSecretLine); on
// a terminal what is typed is not shown.
[[nodiscard]] SecretLine PromptSecretLine(std::istream& in, std::ostream& err,
                                          std::string_view prompt, SecretText& line);

// Shows "`question` [y/N] " on `err`; true only for an answer of y or yes (or
// the German j, ja), in any case. An empty line or the end of input is No.
[[nodiscard]] bool AskYesNo(std::istream& in, std::ostream& err, std::string_view question);

}  // namespace keymill::cli
