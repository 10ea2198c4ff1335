/*
 * Turns the desktop program's argv into WizardArguments with CLI11, then into start-up options: a
 * named folder is made absolute, and without one the Wine prefixes are searched.
 */
#include "app/WizardArguments.h"

#include <CLI/CLI.hpp>
#include <system_error>

#include "platform/Utf8Path.h"

namespace keymill {

WizardArguments ParseWizardArguments(int argc, const char* const* argv, bool leaveUnknown,
                                     std::ostream& out, std::ostream& err) {
    WizardArguments result;
    CLI::App app{
        "keymill: the desktop wizard that makes a new PAD for Tessarin.\n"
        "Without --program-dir it works for the Tessarin it sits beside, else for the one\n"
        "installed in the user's Wine prefixes ($WINEPREFIX, ~/.wine)",
        "keymill"};
    app.set_version_flag("--version", "keymill " KEYMILL_VERSION);
    app.add_option_function<std::string>(
           "--program-dir",
           [&result](const std::string& v) { result.programDir = PathFromUtf8(v); },
           "Folder of the Tessarin installation to work for (where vel.exe lies)")
        ->check(CLI::ExistingDirectory);
    // With leaveUnknown, words CLI11 does not know are passed over here instead of failing the
    // parse.
    app.allow_extras(leaveUnknown);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error and returns its status, 0 for help or
        // version; the caller ends with that status.
        result.exitCode = app.exit(e, out, err);
    }
    return result;
}

StartUpOptions StartUpOptionsFor(const WizardArguments& arguments) {
    StartUpOptions options;
    // The folder is shown and logged; a relative name would mean nothing there.
    std::error_code ec;
    options.programFolder = arguments.programDir.empty()
                                ? std::filesystem::path()
                                : std::filesystem::absolute(arguments.programDir, ec);
    // When absolute() fails, the folder is kept as given rather than dropped.
    if (ec) {
        options.programFolder = arguments.programDir;
    }
    options.searchWinePrefixes = arguments.programDir.empty();
    return options;
}

}  // namespace keymill
