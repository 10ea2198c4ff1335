/*
 * Runs keymill-cli by building a CLI11 app that needs exactly one subcommand out of the registered
 * ones, all of which share one exit code, and then parsing the arguments. An unknown command word
 * is caught before CLI11 sees it. Help and version go to out with status 0. Parse errors give a
 * prefixed message, a pointer to help and the usage error; otherwise the shared exit code is
 * returned.
 */
#include "app/cli/CliMain.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"

namespace keymill::cli {
namespace {

// Every command gets a reference to exitCode, the value RunCli returns after a successful parse.
void AddCommands(CLI::App& app, int& exitCode) {
    AddAnalyzeCommand(app, exitCode);
    AddMixCommand(app, exitCode);
    AddScrawlCommand(app, exitCode);
    AddSha256Command(app, exitCode);
    AddArchiveCommand(app, exitCode);
    AddRecordCommand(app, exitCode);
    AddCheckFileCommand(app, exitCode);
    AddPadIdCommand(app, exitCode);
    AddCheckValueCommand(app, exitCode);
    AddPhrCommand(app, exitCode);
    AddGenerateCommand(app, exitCode);
    AddPortsCommand(app, exitCode);
    AddAcquireCommand(app, exitCode);
    AddVersionInfoCommand(app, exitCode);
}

// The first word that is not an option names the subcommand; one that does
// not exist is named back to the user, rather than CLI11's "not expected".
const std::string* UnknownCommand(const CLI::App& app, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '-') {
            continue;
        }
        const auto known =
            app.get_subcommands([&arg](const CLI::App* sub) { return sub->check_name(arg); });
        // Only the first non-option word is judged, and a known name ends the search with nullptr,
        // so the words after it are never checked; "mix a b" judges only "mix".
        return known.empty() ? &arg : nullptr;
    }
    return nullptr;
}

void PointToHelp(const CLI::App& app, std::ostream& err) {
    const auto chosen = app.get_subcommands();
    // Names the chosen subcommand when parsing got that far, as in "Run 'keymill-cli mix --help'";
    // otherwise it points to the top-level help.
    err << "Run 'keymill-cli "
        << (chosen.empty() ? std::string() : chosen.front()->get_name() + " ")
        << "--help' for more information.\n";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"keymill-cli: key material for Tessarin, without a window", "keymill-cli"};
    app.set_version_flag("--version", std::string("keymill-cli ") + KEYMILL_VERSION);
    app.require_subcommand(1);
    int exitCode = 0;
    AddCommands(app, exitCode);

    // A help or version flag anywhere skips the unknown-command check, so that CLI11 can answer
    // it.
    const bool asksForHelp = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--help" || a == "-h" || a == "--version";
    });
    if (const std::string* unknown = UnknownCommand(app, args);
        unknown != nullptr && !asksForHelp) {
        err << kErrorPrefix << "unknown command '" << *unknown << "'\n"
            << "Run 'keymill-cli --help' for the list of commands.\n";
        return kUsageError;
    }

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        // Help on a subcommand comes through here as well, with exit code 0.
        if (e.get_exit_code() == 0) {
            // app.exit prints the subcommand's help and returns that 0.
            return app.exit(e, out, err);
        }
        err << kErrorPrefix << e.what() << '\n';
        PointToHelp(app, err);
        return kUsageError;
    }
    // A command that found its options unusable together said why.
    if (exitCode == kUsageError) {
        // Only the usage error gets the pointer to help; a failed operation (1) returns without
        // it.
        PointToHelp(app, err);
    }
    return exitCode;
}

}  // namespace keymill::cli
