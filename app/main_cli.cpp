#include <CLI/CLI.hpp>

#include "app/cli/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"keymill-cli: key material for Tessarin, without a window", "keymill-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "keymill-cli " KEYMILL_VERSION);
    int exitCode = 0;
    keymill::cli::AddAnalyzeCommand(app, exitCode);
    keymill::cli::AddMixCommand(app, exitCode);
    keymill::cli::AddScrawlCommand(app, exitCode);
    keymill::cli::AddSha256Command(app, exitCode);
    keymill::cli::AddArchiveCommand(app, exitCode);
    keymill::cli::AddRecordCommand(app, exitCode);
    keymill::cli::AddCheckFileCommand(app, exitCode);
    keymill::cli::AddPadIdCommand(app, exitCode);
    keymill::cli::AddCheckValueCommand(app, exitCode);
    keymill::cli::AddPhrCommand(app, exitCode);
    keymill::cli::AddGenerateCommand(app, exitCode);
    keymill::cli::AddPortsCommand(app, exitCode);
    keymill::cli::AddAcquireCommand(app, exitCode);
    keymill::cli::AddVersionInfoCommand(app, exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
