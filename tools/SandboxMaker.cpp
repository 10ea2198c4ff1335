// keymill-sandbox DIR: lays out a Tessarin-like installation in DIR to try
// Keymill on — vel.exe with the host's version record, vel.ini, a seeded PAD
// and a vel.phr that belongs to it — and copies keymill-cli (and the desktop
// program keymill, when it was built) beside it, as a user would install them.
//
//   keymill-sandbox DIR [--host-version 2.4|2.3] [--seed N] [--language N]
//                       [--passphrase TEXT] [--program FILE]... [--no-programs]

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/File.h"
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
    app.add_option("folder", setup.folder, "Folder to lay the installation out in")->required();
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
