#pragma once
// keymill-cli pad-id PAD: the identifier the PAD engine derives from a PAD
// file, the value Tessarin's passphrase file records for its PAD.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "keymaterial/HexText.h"
#include "keymaterial/VelScEngine.h"

namespace keymill::cli {

// Lets `engine` take its working memory and load the PAD at `pad`. 0 with the
// identifier in `id`; otherwise the failure is on `err` ("File not found: PAD",
// or "Can't load file." with the engine's reason and the path) and 1 returned.
[[nodiscard]] int LoadPadForCommand(C_VEL_SC_ENGINE& engine, const std::filesystem::path& pad,
                                    PadId& id, std::ostream& err);

// Prints the PAD identifier of `pad` as 16 lower-case hex digits and a line
// end. Returns 0, or 1 when the PAD does not load.
int RunPadId(const std::filesystem::path& pad, std::ostream& out, std::ostream& err);

}  // namespace keymill::cli
