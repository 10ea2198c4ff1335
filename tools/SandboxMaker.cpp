// keymill-sandbox DIR: lays out a Tessarin-like installation in DIR to try
// Keymill on — vel.exe with the host's version record, vel.ini, a seeded PAD
// and a vel.phr that belongs to it — and copies keymill-cli (and the desktop
// program keymill, when it was built) beside it, as a user would install them.
//
//   keymill-sandbox DIR [--host-version 2.4|2.3] [--seed N] [--language N]
//                       [--passphrase TEXT] [--program FILE]... [--no-programs]
//   keymill-sandbox --wine-prefix PREFIX [--program-files NAME] [options above]
//
// With --wine-prefix the installation is laid out as Tessarin's Windows
// installer does it in a Wine prefix (vel.exe under program files, the data in
// the user's roaming application data), and no programs are copied: an
// installed Keymill finds it there by itself.

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/File.h"
#include "platform/SystemFolders.h"
#include "tools/Sandbox.h"

namespace {

namespace fs = std::filesystem;

// The programs built beside this tool, in the build folder's layout.
std::vector<fs::path> BuiltPrograms() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    const fs::path build = self.parent_path().parent_path();
    std::vector<fs::path> found;
    for (const fs::path& candidate :
         {build / "app" / "keymill-cli", build / "app" / "keymill", build / "platform" / "qt" / "keymill"}) {
        if (keymill::FileExists(candidate)) {
            found.push_back(candidate);
        }
    }
    return found;
}

// A copy, not a link: the program finds its installation beside the file it
// was started from, and a link would lead it back into the build folder.
bool Place(const fs::path& program, const fs::path& folder) {
    std::error_code ec;
    fs::copy_file(program, folder / program.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::cerr << "Cannot copy " << program.string() << ": " << ec.message() << '\n';
        return false;
    }
    std::cout << "  " << (folder / program.filename()).string() << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"keymill-sandbox: a Tessarin-like installation to try Keymill on"};
    keymill::tools::SandboxSpec setup;
    std::string version = "2.4";
    std::vector<fs::path> programs;
    bool noPrograms = false;
    fs::path winePrefix;
    std::string programFiles = "Program Files (x86)";
    CLI::Option* folder =
        app.add_option("folder", setup.folder, "Folder to lay the installation out in");
    CLI::Option* wine = app.add_option("--wine-prefix", winePrefix,
                                       "Lay it out in this Wine prefix as the installer would");
    folder->excludes(wine);
    app.add_option("--program-files", programFiles, "Program-files folder inside the Wine prefix")
        ->check(CLI::IsMember({"Program Files (x86)", "Program Files"}))
        ->capture_default_str()
        ->needs(wine);
    app.add_option("--host-version", version, "Version of the host program")
        ->check(CLI::IsMember({"2.4", "2.3"}))
        ->capture_default_str();
    app.add_option("--seed", setup.seed, "Seed of the PAD's bytes")->capture_default_str();
    app.add_option("--language", setup.language, "Language setting of vel.ini (-1: the system's)")
        ->capture_default_str();
    app.add_option("--passphrase", setup.passphrase, "Passphrase whose check value vel.phr holds")
        ->capture_default_str();
    app.add_option("--program", programs, "Program to copy beside it (default: keymill-cli and keymill of this build)");
    app.add_flag("--no-programs", noPrograms, "Copy no programs");
    CLI11_PARSE(app, argc, argv);

    setup.minor = version == "2.3" ? 3 : 4;
    std::string error;
    if (!winePrefix.empty()) {
        // The user whose roaming folder Keymill will look in (as start-up
        // names it: $USER, else the password database).
        const std::string user = keymill::ProcessEnvironment()("USER").value_or("");
        keymill::tools::WineSandboxPlaces places;
        if (keymill::Status s = keymill::tools::MakeWineSandbox(setup, winePrefix, user,
                                                                programFiles, places, error);
            s != keymill::err::kOk) {
            std::cerr << "keymill-sandbox: " << error << " (" << keymill::ErrorText(s) << ")\n";
            return 1;
        }
        std::cout << "Tessarin " << version << " installed in the Wine prefix "
                  << winePrefix.string() << ":\n  " << places.programFolder.string()
                  << "/vel.exe\n  " << places.hostFolder.string() << "/: vel.ini, PAD, vel.phr\n";
        return 0;
    }
    if (setup.folder.empty()) {
        std::cerr << "keymill-sandbox: name a folder or --wine-prefix\n";
        return 2;
    }
    if (keymill::Status s = keymill::tools::MakeSandbox(setup, error); s != keymill::err::kOk) {
        std::cerr << "keymill-sandbox: " << error << " (" << keymill::ErrorText(s) << ")\n";
        return 1;
    }
    std::cout << "Tessarin " << version << " installation in " << setup.folder.string() << ":\n"
              << "  vel.exe, vel.ini, PAD (" << keymill::tools::kSandboxPadSize
              << " bytes, seed " << setup.seed << "), vel.phr (entry B: \"" << setup.passphrase
              << "\")\n";
    if (!noPrograms) {
        if (programs.empty()) {
            programs = BuiltPrograms();
        }
        for (const fs::path& program : programs) {
            if (!Place(program, setup.folder)) {
                return 1;
            }
        }
    }
    return 0;
}
