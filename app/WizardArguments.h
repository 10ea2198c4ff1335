#pragma once
// The desktop program's own command line. Started from the menu it has none;
// --program-dir names the Tessarin installation to work for, so that a Keymill
// installed from a package serves a Tessarin anywhere. Qt's own options
// (-platform, -style, …) are left to QApplication.

#include <filesystem>
#include <optional>
#include <ostream>

#include "app/StartUp.h"

namespace keymill {

struct WizardArguments {
    // The Tessarin program folder (where vel.exe lies); empty: beside the
    // program, else found in the user's Wine prefixes.
    std::filesystem::path programDir;
    // Set when the program ends at once with this status: help or version
    // shown (0), or arguments it does not understand (with a message).
    std::optional<int> exitCode;
};

// Parses argv. With `leaveUnknown` anything not Keymill's own is passed over
// (before QApplication has taken out its options); without it, anything left
// is an error.
[[nodiscard]] WizardArguments ParseWizardArguments(int argc, const char* const* argv,
                                                   bool leaveUnknown, std::ostream& out,
                                                   std::ostream& err);

// Start-up's options for these arguments: the folder given, or the search.
[[nodiscard]] StartUpOptions StartUpOptionsFor(const WizardArguments& arguments);

}  // namespace keymill
