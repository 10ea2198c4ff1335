#pragma once
// The question start-up asks when Tessarin was found in more than one place:
// one message box per installation, "Yes" takes it, "No" offers the next,
// "Cancel" ends the choice. Message boxes are what every dialog backend (the
// window, the console, the tests' script) already answers, so no new control
// is needed for a question most users never see.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/Dialog.h"

namespace keymill {

// The question about `candidates[index]`, listing all of them, in the
// catalogue language `language` (German for C_LANGUAGE::kGerman, else English).
[[nodiscard]] std::string InstallationQuestion(std::span<const std::filesystem::path> candidates,
                                               std::size_t index, int language);

// Asks until the user takes one installation (its folder is returned) or
// cancels, or declines every one of them (nullopt).
[[nodiscard]] std::optional<std::filesystem::path> ChooseInstallation(
    Dialog& dialog, std::span<const std::filesystem::path> candidates, int language);

}  // namespace keymill
